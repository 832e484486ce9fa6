#include "sound/SoundDecoder.h"

#include <QFile>
#include <sndfile.h>

#include <cmath>

#include "sound/MidiRenderer.h"

namespace {

// Linear interpolation is plenty for chimes and speech.
std::vector<float> resampleStereo(const std::vector<float>& in, int fromRate, int toRate)
{
    const std::int64_t inFrames = std::int64_t(in.size() / 2);
    if (fromRate == toRate || inFrames == 0)
        return in;
    const std::int64_t outFrames = (inFrames * toRate + fromRate - 1) / fromRate;
    std::vector<float> out(std::size_t(outFrames) * 2);
    const double step = double(fromRate) / double(toRate);
    for (std::int64_t i = 0; i < outFrames; ++i) {
        const double pos = double(i) * step;
        const std::int64_t a = std::min<std::int64_t>(std::int64_t(pos), inFrames - 1);
        const std::int64_t b = std::min<std::int64_t>(a + 1, inFrames - 1);
        const float t = float(pos - double(a));
        for (int c = 0; c < 2; ++c)
            out[std::size_t(i * 2 + c)] = in[std::size_t(a * 2 + c)] * (1.0f - t) + in[std::size_t(b * 2 + c)] * t;
    }
    return out;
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
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return nullptr;
    if (info.channels <= 0 || info.samplerate <= 0) {
        sf_close(file);
        return nullptr;
    }
    const int channels = info.channels;
    std::vector<float> stereo;
    std::vector<float> block(std::size_t(4096) * std::size_t(channels));
    // The frame count of an MP3 is an estimate: read until nothing comes back.
    for (;;) {
        const sf_count_t got = sf_readf_float(file, block.data(), 4096);
        if (got <= 0)
            break;
        for (sf_count_t f = 0; f < got; ++f) {
            const float* frame = block.data() + f * channels;
            stereo.push_back(frame[0]);
            stereo.push_back(channels > 1 ? frame[1] : frame[0]);
        }
    }
    const int rate = info.samplerate;
    sf_close(file);
    if (stereo.empty())
        return nullptr;
    auto pcm = std::make_shared<PcmBuffer>();
    pcm->samples = resampleStereo(stereo, rate, AudioEngine::kSampleRate);
    return pcm;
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
