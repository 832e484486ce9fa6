#include "sound/SoundDecoder.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "sound/MidiRenderer.h"
#include "sound/SndfileLibrary.h"
#include "sound/StereoResampler.h"

namespace {

// A file in memory, read by libsndfile through its virtual I/O.
struct MemoryFile {
    const QByteArray& bytes;
    sf_count_t pos = 0;

    static sf_count_t length(void* self) { return static_cast<MemoryFile*>(self)->bytes.size(); }
    static sf_count_t seek(sf_count_t offset, int whence, void* self)
    {
        auto* f = static_cast<MemoryFile*>(self);
        sf_count_t base = 0;
        if (whence == SEEK_CUR)
            base = f->pos;
        else if (whence == SEEK_END)
            base = f->bytes.size();
        const sf_count_t to = base + offset;
        if (to < 0 || to > f->bytes.size())
            return -1;
        f->pos = to;
        return f->pos;
    }
    static sf_count_t read(void* out, sf_count_t count, void* self)
    {
        auto* f = static_cast<MemoryFile*>(self);
        const sf_count_t n = std::max<sf_count_t>(0, std::min<sf_count_t>(count, f->bytes.size() - f->pos));
        if (n > 0)
            std::memcpy(out, f->bytes.constData() + f->pos, std::size_t(n));
        f->pos += n;
        return n;
    }
    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* self) { return static_cast<MemoryFile*>(self)->pos; }
};

// Reads an open file to stereo at the engine's rate, block by block, and
// closes it. Nothing is allocated by what the header claims beyond the limit.
PcmPtr decodeOpen(SNDFILE* file, const SF_INFO& info)
{
    struct Closer {
        SNDFILE* f;
        ~Closer() { SndfileLibrary::get()->close(f); }
    } closer{file};
    const int rate = info.samplerate;
    if (info.channels <= 0 || rate < SoundDecoder::kMinSampleRate || rate > SoundDecoder::kMaxSampleRate)
        return nullptr;
    const int channels = info.channels;
    try {
        std::vector<float> out;
        // The header's length is only a hint (an estimate for MP3), and a few bytes
        // may claim ten minutes: reserve for at most a minute, grow past that.
        constexpr std::int64_t kReservedFrames = std::int64_t(AudioEngine::kSampleRate) * 60;
        if (info.frames > 0)
            out.reserve(std::size_t(std::min(StereoResampler::outputFrames(info.frames, rate, AudioEngine::kSampleRate),
                                              std::min(SoundDecoder::kMaxFrames, kReservedFrames)))
                        * 2);
        StereoResampler resampler(rate, AudioEngine::kSampleRate, SoundDecoder::kMaxFrames, out);
        // A short sound needs no large blocks (they are zero-filled first).
        const sf_count_t maxBlock = std::max(1, 65536 / channels);
        const sf_count_t blockFrames = info.frames > 0 ? std::min(maxBlock, std::max<sf_count_t>(info.frames, 1024))
                                                       : maxBlock;
        std::vector<float> block(std::size_t(blockFrames) * std::size_t(channels));
        std::vector<float> stereo(std::size_t(blockFrames) * 2);
        // The frame count of an MP3 is an estimate: read until nothing comes back.
        for (;;) {
            const sf_count_t got = SndfileLibrary::get()->readf_float(file, block.data(), blockFrames);
            if (got <= 0)
                break;
            for (sf_count_t f = 0; f < got; ++f) {
                const float* frame = block.data() + f * channels;
                // A float file may hold NaN or infinity, which would stay in the
                // mixer's limiter for good: such a sample is silence.
                const float left = std::isfinite(frame[0]) ? frame[0] : 0.0f;
                const float right = channels > 1 ? (std::isfinite(frame[1]) ? frame[1] : 0.0f) : left;
                stereo[std::size_t(f) * 2] = left;
                stereo[std::size_t(f) * 2 + 1] = right;
            }
            if (!resampler.feed(stereo.data(), got))
                break;
        }
        resampler.finish();
        if (out.empty())
            return nullptr;
        auto pcm = std::make_shared<PcmBuffer>();
        pcm->samples = std::move(out);
        return pcm;
    } catch (const std::bad_alloc&) {
        // A sound that does not fit stays silent like any other broken one.
        return nullptr;
    }
}

} // namespace

QString SoundDecoder::defaultSoundFont()
{
    return QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
}

SoundDecoder::SoundDecoder(QString soundFont) : soundFont_(std::move(soundFont)) {}

SoundDecoder::~SoundDecoder() = default;

PcmPtr SoundDecoder::decode(const QString& path, SoundDeviceType type)
{
    switch (type) {
    case SoundDeviceType::WaveAudio:
    case SoundDeviceType::MpegVideo:
        return decodeSndfile(path);
    case SoundDeviceType::Sequencer:
        return decodeMidi(path);
    case SoundDeviceType::None:
        break;
    }
    return nullptr;
}

PcmPtr SoundDecoder::decodeSndfile(const QString& path)
{
    const SndfileLibrary* sndfile = SndfileLibrary::get();
    if (!sndfile)
        return nullptr;
    SF_INFO info{};
    SNDFILE* file = sndfile->open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return nullptr;
    return decodeOpen(file, info);
}

PcmPtr SoundDecoder::decodeSndfile(const QByteArray& bytes)
{
    const SndfileLibrary* sndfile = SndfileLibrary::get();
    if (!sndfile)
        return nullptr;
    MemoryFile memory{bytes};
    SF_VIRTUAL_IO io{&MemoryFile::length, &MemoryFile::seek, &MemoryFile::read, &MemoryFile::write,
                     &MemoryFile::tell};
    SF_INFO info{};
    SNDFILE* file = sndfile->open_virtual(&io, SFM_READ, &info, &memory);
    if (!file)
        return nullptr;
    return decodeOpen(file, info);
}

PcmPtr SoundDecoder::decodeMidi(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("MThd"))
        return nullptr;
    if (!midi_)
        midi_ = std::make_unique<MidiRenderer>(soundFont_);
    return midi_->render(bytes);
}
