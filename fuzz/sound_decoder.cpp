// Arbitrary bytes as a sound file (WAV, MP3 or whatever libsndfile takes for
// one), decoded from memory through the resampler and the limits: nothing
// beyond the length limit, every sample finite.
#include <cmath>

#include "FuzzSupport.h"
#include "sound/SoundDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const PcmPtr pcm = SoundDecoder::decodeSndfile(bytes);
    if (!pcm)
        return 0;
    FD_FUZZ_CHECK(pcm->frames() > 0);
    FD_FUZZ_CHECK(pcm->frames() <= SoundDecoder::kMaxFrames);
    FD_FUZZ_CHECK(pcm->samples.size() % 2 == 0);
    for (float s : pcm->samples)
        FD_FUZZ_CHECK(std::isfinite(s));
    return 0;
}
