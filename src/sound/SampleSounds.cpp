#include "sound/SampleSounds.h"
#include "sound/SndfileLibrary.h"

#include <QFile>

#include <cmath>
#include <numbers>

namespace {

// A struck bar: fundamental plus a soft overtone, fast attack, exponential decay.
void addBell(std::vector<float>& out, int rate, double start, double hz, double seconds, float level)
{
    const std::size_t first = std::size_t(start * rate);
    const std::size_t count = std::size_t(seconds * rate);
    if (out.size() < first + count)
        out.resize(first + count, 0.0f);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = double(i) / rate;
        const double attack = std::min(1.0, t / 0.004);
        const double decay = std::exp(-t * 3.2);
        const double w = 2.0 * std::numbers::pi * hz * t;
        const double s = std::sin(w) + 0.35 * std::sin(2.0 * w) * std::exp(-t * 6.0) + 0.12 * std::sin(3.0 * w);
        out[first + i] += float(level * attack * decay * s / 1.47);
    }
}

void appendVarLen(QByteArray& out, quint32 value)
{
    QByteArray bytes;
    bytes.prepend(char(value & 0x7F));
    while ((value >>= 7) != 0)
        bytes.prepend(char((value & 0x7F) | 0x80));
    out += bytes;
}

void appendBigEndian(QByteArray& out, quint32 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out += char((value >> (8 * i)) & 0xFF);
}

bool writeWith(const QString& path, const std::vector<float>& mono, int rate, int format)
{
    const SndfileLibrary* sndfile = SndfileLibrary::get();
    if (!sndfile)
        return false;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sndfile->open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t written = sndfile->writef_float(file, mono.data(), sf_count_t(mono.size()));
    return sndfile->close(file) == 0 && written == sf_count_t(mono.size());
}

} // namespace

namespace SampleSounds {

std::vector<float> chime(int rate)
{
    // High then low, the familiar two-tone bus chime.
    std::vector<float> out;
    addBell(out, rate, 0.0, 659.25, 1.0, 0.7f);
    addBell(out, rate, 0.45, 523.25, 1.3, 0.7f);
    return out;
}

std::vector<float> blip(int rate)
{
    std::vector<float> out(std::size_t(0.09 * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        const double envelope = std::min(1.0, t / 0.002) * std::exp(-t * 30.0);
        out[i] = float(0.6 * envelope * std::sin(2.0 * std::numbers::pi * 1318.5 * t));
    }
    return out;
}

std::vector<float> tone(double hz, double seconds, int rate, float level)
{
    std::vector<float> out(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = float(level * std::sin(2.0 * std::numbers::pi * hz * double(i) / rate));
    return out;
}

namespace {

struct MidiNote {
    int key;
    int ticks;
};

QByteArray vibraphoneMidi(std::initializer_list<MidiNote> notes)
{
    constexpr int kDivision = 480;
    QByteArray track;
    appendVarLen(track, 0);
    track += QByteArray("\xFF\x51\x03", 3);
    appendBigEndian(track, 500000, 3);  // 120 bpm
    appendVarLen(track, 0);
    track += QByteArray("\xC0\x0B", 2);  // vibraphone
    for (const MidiNote& n : notes) {
        appendVarLen(track, 0);
        track += char(0x90);
        track += char(n.key);
        track += char(100);
        appendVarLen(track, quint32(n.ticks));
        track += char(0x80);
        track += char(n.key);
        track += char(0);
    }
    appendVarLen(track, 0);
    track += QByteArray("\xFF\x2F\x00", 3);

    QByteArray file("MThd");
    appendBigEndian(file, 6, 4);
    appendBigEndian(file, 0, 2);  // format 0
    appendBigEndian(file, 1, 2);  // one track
    appendBigEndian(file, kDivision, 2);
    file += "MTrk";
    appendBigEndian(file, quint32(track.size()), 4);
    file += track;
    return file;
}

} // namespace

QByteArray melodyMidi()
{
    return vibraphoneMidi({{76, 480}, {72, 480}, {74, 480}, {67, 480}, {67, 480}, {74, 480}, {76, 480}, {72, 960}});
}

QByteArray chimeMidi()
{
    return vibraphoneMidi({{76, 480}, {72, 960}});
}

bool writeWav(const QString& path, const std::vector<float>& mono, int rate)
{
    return writeWith(path, mono, rate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

bool writeMp3(const QString& path, const std::vector<float>& mono, int rate)
{
    return writeWith(path, mono, rate, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
}

QByteArray id3v2Tag(const QString& title)
{
    QByteArray frame("TIT2");
    const QByteArray text = char(0x00) + title.toLatin1();  // ISO-8859-1 text
    appendBigEndian(frame, quint32(text.size()), 4);
    frame += QByteArray(2, '\0');
    frame += text;
    const QByteArray padding(64, '\0');
    const quint32 size = quint32(frame.size() + padding.size());
    QByteArray tag("ID3\x03\x00\x00", 6);
    // Sizes in an ID3v2 header are "syncsafe": seven bits per byte.
    for (int shift = 21; shift >= 0; shift -= 7)
        tag += char((size >> shift) & 0x7F);
    return tag + frame + padding;
}

} // namespace SampleSounds
