/*
 * Builds short mono sounds sample by sample, and small MIDI files and an ID3 tag byte by byte.
 * Samples become a sound file through libsndfile, which writes into a growing memory buffer; the
 * finished bytes go to SafeFile::write only once encoding has succeeded. A failed encode therefore
 * never reaches the target path. The MIDI and tag builders need no library and return their bytes
 * to the caller.
 */
#include "sound/SampleSounds.h"
#include "sound/SndfileLibrary.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// A struck bar: fundamental plus a soft overtone, fast attack, exponential decay.
void addBell(std::vector<float>& out, int rate, double start, double hz, double seconds, float level)
{
    const std::size_t first = std::size_t(start * rate);
    const std::size_t count = std::size_t(seconds * rate);
    // Only ever grows the buffer, and the loop adds to what is there, so a bell may start while an
    // earlier one still rings.
    if (out.size() < first + count)
        out.resize(first + count, 0.0f);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = double(i) / rate;
        // The 4 ms ramp starts the bell from silence, which avoids a click.
        const double attack = std::min(1.0, t / 0.004);
        const double decay = std::exp(-t * 3.2);
        const double w = 2.0 * std::numbers::pi * hz * t;
        const double s = std::sin(w) + 0.35 * std::sin(2.0 * w) * std::exp(-t * 6.0) + 0.12 * std::sin(3.0 * w);
        // 1.47 is 1 + 0.35 + 0.12, the sum of the partials' largest amplitudes, so one bell stays
        // within level.
        out[first + i] += float(level * attack * decay * s / 1.47);
    }
}

// MIDI variable-length number: seven bits per byte, highest group first, with the top bit set on
// each byte but the last. 480 becomes 83 60, and 0 is still one byte.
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

// A sound file growing in memory, for libsndfile to write (it seeks back to fill in
// the header's sizes).
struct GrowingFile {
    QByteArray bytes;
    sf_count_t at = 0;

    // These static functions match libsndfile's virtual I/O callbacks; self is the GrowingFile
    // passed to open_virtual.
    static sf_count_t length(void* self) { return static_cast<GrowingFile*>(self)->bytes.size(); }
    static sf_count_t seek(sf_count_t offset, int whence, void* self)
    {
        auto* f = static_cast<GrowingFile*>(self);
        const sf_count_t base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? f->bytes.size() : 0;
        // A position before the start is refused and the old one kept; one past the end is
        // allowed, as write fills the gap with zeros.
        if (base + offset < 0)
            return -1;
        f->at = base + offset;
        return f->at;
    }
    static sf_count_t read(void* out, sf_count_t count, void* self)
    {
        auto* f = static_cast<GrowingFile*>(self);
        const sf_count_t n = std::clamp<sf_count_t>(f->bytes.size() - f->at, 0, count);
        std::memcpy(out, f->bytes.constData() + f->at, std::size_t(n));
        f->at += n;
        return n;
    }
    static sf_count_t write(const void* in, sf_count_t count, void* self)
    {
        auto* f = static_cast<GrowingFile*>(self);
        // Grows only past the current end, so rewriting the header after a seek back leaves the
        // audio behind it in place.
        if (f->at + count > f->bytes.size())
            f->bytes.resize(qsizetype(f->at + count), '\0');
        std::memcpy(f->bytes.data() + f->at, in, std::size_t(count));
        f->at += count;
        return count;
    }
    static sf_count_t tell(void* self) { return static_cast<GrowingFile*>(self)->at; }
};

bool writeWith(const QString& path, const std::vector<float>& mono, int rate, int format, SafeFile::Error* error)
{
    const SndfileLibrary* sndfile = SndfileLibrary::get();
    if (!sndfile) {
        if (error)
            *error = SafeFile::Error{path, QStringLiteral("libsndfile is not available"), 0};
        return false;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    GrowingFile memory;
    SF_VIRTUAL_IO io{&GrowingFile::length, &GrowingFile::seek, &GrowingFile::read, &GrowingFile::write,
                     &GrowingFile::tell};
    SNDFILE* file = sndfile->open_virtual(&io, SFM_WRITE, &info, &memory);
    const sf_count_t written = file ? sndfile->writef_float(file, mono.data(), sf_count_t(mono.size())) : 0;
    // Closing comes before the count is compared, so an opened file is closed even after a short
    // write. It must also precede the use of memory.bytes, because closing completes the header.
    if (!file || sndfile->close(file) != 0 || written != sf_count_t(mono.size())) {
        if (error)
            *error = SafeFile::Error{path, QStringLiteral("the sound could not be encoded"), 0};
        return false;
    }
    return SafeFile::write(path, memory.bytes, error);
}

} // namespace

namespace SampleSounds {

std::vector<float> chime(int rate)
{
    // High then low, the familiar two-tone bus chime.
    std::vector<float> out;
    addBell(out, rate, 0.0, 659.25, 1.0, 0.7f);
    // The bells overlap from 0.45 s to 1 s. By then the first has decayed to about 0.24 of its
    // level, so the sum stays below 0.7 + 0.17 = 0.87.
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

// A plain sine with no fade, so it can stop in mid-wave; level is its peak.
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

// Plays the notes one after another: each starts at delta 0 and is released after its ticks. At
// 480 ticks and 500000 microseconds per quarter note, 480 ticks last half a second.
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
    // The explicit length keeps the closing zero byte, which a plain C string would lose.
    track += QByteArray("\xFF\x2F\x00", 3);

    QByteArray file("MThd");
    appendBigEndian(file, 6, 4);
    appendBigEndian(file, 0, 2);  // format 0
    appendBigEndian(file, 1, 2);  // one track
    appendBigEndian(file, kDivision, 2);
    file += "MTrk";
    // The chunk header needs the track's length, hence the separate buffer filled first.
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

bool writeWav(const QString& path, const std::vector<float>& mono, int rate, SafeFile::Error* error)
{
    return writeWith(path, mono, rate, SF_FORMAT_WAV | SF_FORMAT_PCM_16, error);
}

// Fails like any other encoding error when the loaded libsndfile cannot write MP3.
bool writeMp3(const QString& path, const std::vector<float>& mono, int rate, SafeFile::Error* error)
{
    return writeWith(path, mono, rate, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, error);
}

QByteArray id3v2Tag(const QString& title)
{
    QByteArray frame("TIT2");
    // The leading encoding byte counts towards the frame size. Titles should stay within Latin-1,
    // since other characters are not preserved.
    const QByteArray text = char(0x00) + title.toLatin1();  // ISO-8859-1 text
    // Unlike the tag header's size, an ID3v2.3 frame size is a plain big-endian number.
    appendBigEndian(frame, quint32(text.size()), 4);
    frame += QByteArray(2, '\0');
    frame += text;
    const QByteArray padding(64, '\0');
    // Excludes the ten-byte tag header. The title "Bell" gives a 15-byte frame, so 15 + 64 = 79.
    const quint32 size = quint32(frame.size() + padding.size());
    QByteArray tag("ID3\x03\x00\x00", 6);
    // Sizes in an ID3v2 header are "syncsafe": seven bits per byte.
    for (int shift = 21; shift >= 0; shift -= 7)
        tag += char((size >> shift) & 0x7F);
    return tag + frame + padding;
}

} // namespace SampleSounds
