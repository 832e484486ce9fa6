// Decoding WAV, MP3 and MIDI to the mixer's PCM.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include "SoundTestSupport.h"
#include "sound/SampleSounds.h"
#include "sound/MidiRenderer.h"
#include "sound/SoundDecoder.h"
#include "sound/StereoResampler.h"

namespace {

// Writes sound files with the sample generator, with sndfile or byte by byte, decodes them and
// compares lengths, levels and single samples with what went in. WAV and MP3 mostly go through the
// static decodeSndfile, which takes a path or the bytes themselves; MIDI needs a SoundDecoder
// object and a stated type. Lengths are compared in seconds or in frames at the mixer's rate, and
// a null result counts as -1 second. StereoResampler is also tested alone, as its outputFrames
// gives the length expected of a decoded sound.
double seconds(const PcmPtr& pcm)
{
    return pcm ? double(pcm->frames()) / AudioEngine::kSampleRate : -1.0;
}

// Root mean square over both channels, from the first frame up to but not including the last.
// Sample indices are twice the frame numbers. The range must lie within the sound; an empty one
// gives 0, as the divisor is at least 1.
double rms(const PcmPtr& pcm, std::int64_t from, std::int64_t to)
{
    double sum = 0;
    for (std::int64_t i = from * 2; i < to * 2; ++i)
        sum += double(pcm->samples[std::size_t(i)]) * pcm->samples[std::size_t(i)];
    return std::sqrt(sum / double(std::max<std::int64_t>(1, (to - from) * 2)));
}

QString samplePath(const char* name)
{
    return QStringLiteral(FD_SOURCE_DIR "/samples/sounds/") + QString::fromUtf8(name);
}

// A two-channel WAV of interleaved frames at the engine's rate, in sndfile's format.
bool writeStereoWav(const QString& file, int format, const std::vector<float>& frames)
{
    SF_INFO info{};
    info.samplerate = AudioEngine::kSampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | format;
    SNDFILE* sf = sf_open(QFile::encodeName(file).constData(), SFM_WRITE, &info);
    if (!sf)
        return false;
    const sf_count_t n = sf_count_t(frames.size() / 2);
    const bool written = sf_writef_float(sf, frames.data(), n) == n;
    // The close comes first in the condition, so the file is closed after a short write too.
    return sf_close(sf) == 0 && written;
}

class SoundDecoderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

} // namespace

TEST_F(SoundDecoderTest, WavAtTheMixerRateKeepsEveryFrame)
{
    const QString file = path(QStringLiteral("level.wav"));
    ASSERT_TRUE(soundtest::writeLevelWav(file, 12345, 0.25f));
    const PcmPtr pcm = SoundDecoder::decodeSndfile(file);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->frames(), 12345);
    EXPECT_FLOAT_EQ(pcm->samples[0], 0.25f);
    EXPECT_FLOAT_EQ(pcm->samples[1], 0.25f) << "mono goes to both sides";
    EXPECT_FLOAT_EQ(pcm->samples.back(), 0.25f);
}

TEST_F(SoundDecoderTest, WavAtAnotherRateIsResampledToTheSameDuration)
{
    const QString file = path(QStringLiteral("tone.wav"));
    ASSERT_TRUE(SampleSounds::writeWav(file, SampleSounds::tone(440.0, 2.0, 22050), 22050));
    const PcmPtr pcm = SoundDecoder::decodeSndfile(file);
    ASSERT_TRUE(pcm);
    // 44100 frames at 22050 Hz become 96000 at 48000 Hz. A sine of amplitude 0.5 has an RMS of
    // about 0.354, so a changed level shows as well as a changed length.
    EXPECT_NEAR(seconds(pcm), 2.0, 0.001);
    EXPECT_NEAR(rms(pcm, 0, pcm->frames()), 0.5 / std::sqrt(2.0), 0.01);
}

TEST_F(SoundDecoderTest, StereoWavKeepsItsSides)
{
    const QString file = path(QStringLiteral("stereo.wav"));
    std::vector<float> lr;
    for (int i = 0; i < 1000; ++i) {
        lr.push_back(0.5f);
        lr.push_back(-0.25f);
    }
    ASSERT_TRUE(writeStereoWav(file, SF_FORMAT_PCM_16, lr));
    const PcmPtr pcm = SoundDecoder::decodeSndfile(file);
    ASSERT_TRUE(pcm);
    // Samples are interleaved, left at even indices: 10 and 11 are the two sides of frame 5. The
    // tolerance covers 16-bit rounding.
    EXPECT_NEAR(pcm->samples[10], 0.5f, 1e-3f);
    EXPECT_NEAR(pcm->samples[11], -0.25f, 1e-3f);
}

TEST_F(SoundDecoderTest, Mp3DecodesWithAndWithoutAnId3Tag)
{
    const QString plain = path(QStringLiteral("plain.mp3"));
    ASSERT_TRUE(SampleSounds::writeMp3(plain, SampleSounds::tone(523.25, 1.5, 44100), 44100));
    QFile in(plain);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray mpeg = in.readAll();
    // Makes sure the first file really has no tag; otherwise both rounds of the loop would test
    // the same case.
    ASSERT_FALSE(mpeg.startsWith("ID3"));
    const QString tagged = path(QStringLiteral("tagged.mp3"));
    ASSERT_TRUE(soundtest::writeBytes(tagged, SampleSounds::id3v2Tag(QStringLiteral("chime")) + mpeg));

    for (const QString& file : {plain, tagged}) {
        const PcmPtr pcm = SoundDecoder::decodeSndfile(file);
        ASSERT_TRUE(pcm) << file.toStdString();
        // The encoder adds a little delay and padding; the length stays that of the tone.
        EXPECT_NEAR(seconds(pcm), 1.5, 0.1) << file.toStdString();
        // Frames 4800 to 60000, from 0.1 to 1.25 seconds, stay clear of the encoder's delay at the
        // start and its padding at the end.
        EXPECT_NEAR(rms(pcm, 4800, 60000), 0.5 / std::sqrt(2.0), 0.05) << file.toStdString();
    }
}

TEST_F(SoundDecoderTest, MidiEndsAtItsLastNotePlusTheReleaseTail)
{
    const QString file = path(QStringLiteral("melody.mid"));
    ASSERT_TRUE(soundtest::writeBytes(file, SampleSounds::melodyMidi()));
    SoundDecoder decoder;
    const PcmPtr pcm = decoder.decode(file, SoundDeviceType::Sequencer);
    ASSERT_TRUE(pcm);
    // Nine quarter notes at 120 bpm, then the tail; not the seconds the player lingers.
    const double music = 4.5;
    const double tail = MidiRenderer::kTailMs / 1000.0;
    EXPECT_NEAR(seconds(pcm), music + tail, 0.05);
    EXPECT_GT(rms(pcm, 0, 24000), 0.01) << "audible from the start";
    // Decoding again gives the same sound: the synthesiser was reset in between.
    const PcmPtr again = decoder.decode(file, SoundDeviceType::Sequencer);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->frames(), pcm->frames());
    EXPECT_NEAR(rms(again, 0, again->frames()), rms(pcm, 0, pcm->frames()), 1e-3);
}

TEST_F(SoundDecoderTest, UndecodableFilesGiveNothing)
{
    struct Row { const char* name; QByteArray bytes; SoundDeviceType type; };
    // Lengths are given where the bytes contain zeros, as a plain string would end at the first
    // one. Each file gets the type that fits its ending, so it is the content that is refused.
    const Row rows[] = {
        {"text.wav", "this is not a sound", SoundDeviceType::WaveAudio},
        {"empty.wav", "", SoundDeviceType::WaveAudio},
        {"header-only.wav", QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16), SoundDeviceType::WaveAudio},
        {"text.mp3", QByteArray(4000, 'x'), SoundDeviceType::MpegVideo},
        {"text.mid", "not midi at all", SoundDeviceType::Sequencer},
        {"short.mid", "MThd", SoundDeviceType::Sequencer},
        {"notes-free.mid", QByteArray("MThd\0\0\0\x06\0\0\0\x01\x01\xE0MTrk\0\0\0\x04\0\xFF\x2F\0", 26),
         SoundDeviceType::Sequencer},
    };
    SoundDecoder decoder;
    for (const Row& row : rows) {
        const QString file = path(QString::fromUtf8(row.name));
        ASSERT_TRUE(soundtest::writeBytes(file, row.bytes));
        EXPECT_FALSE(decoder.decode(file, row.type)) << row.name;
    }
    EXPECT_FALSE(decoder.decode(path(QStringLiteral("missing.wav")), SoundDeviceType::WaveAudio));
    // This file decodes with its own type, as the next test shows; the type passed in decides, not
    // the ending.
    EXPECT_FALSE(decoder.decode(samplePath("chime.wav"), SoundDeviceType::None));
}

TEST_F(SoundDecoderTest, BundledSamplesDecode)
{
    struct Row { const char* name; SoundDeviceType type; double low; double high; };
    const Row rows[] = {
        {"chime.wav", SoundDeviceType::WaveAudio, 1.6, 1.9},
        {"step.wav", SoundDeviceType::WaveAudio, 0.05, 0.2},
        {"chime.mp3", SoundDeviceType::MpegVideo, 1.6, 1.95},
        {"melody.mid", SoundDeviceType::Sequencer, 4.5, 5.2},
    };
    SoundDecoder decoder;
    for (const Row& row : rows) {
        const PcmPtr pcm = decoder.decode(samplePath(row.name), row.type);
        ASSERT_TRUE(pcm) << row.name;
        EXPECT_GE(seconds(pcm), row.low) << row.name;
        EXPECT_LE(seconds(pcm), row.high) << row.name;
    }
}

TEST_F(SoundDecoderTest, BundledSamplesAreWhatTheGeneratorMakes)
{
    // The committed WAV and MIDI files match the generator's output byte for byte.
    ASSERT_TRUE(SampleSounds::writeWav(path(QStringLiteral("chime.wav")), SampleSounds::chime(),
                                       SampleSounds::kChimeRate));
    ASSERT_TRUE(SampleSounds::writeWav(path(QStringLiteral("step.wav")), SampleSounds::blip(),
                                       SampleSounds::kBlipRate));
    ASSERT_TRUE(soundtest::writeBytes(path(QStringLiteral("melody.mid")), SampleSounds::melodyMidi()));
    for (const char* name : {"chime.wav", "step.wav", "melody.mid"}) {
        QFile made(path(QString::fromUtf8(name)));
        QFile shipped(samplePath(name));
        ASSERT_TRUE(made.open(QIODevice::ReadOnly));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(made.readAll(), shipped.readAll()) << name;
    }
}

namespace {

// A 16-bit mono PCM WAV written by hand, so its header can say anything.
QByteArray pcmWav(std::uint32_t rate, int frames, std::uint32_t dataBytesClaimed = 0)
{
    // Writes the low byte first whatever the host's byte order: 8000, or 0x1F40, becomes 40 1F 00
    // 00.
    auto le32 = [](QByteArray& b, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    auto le16 = [](QByteArray& b, std::uint16_t v) {
        b.append(char(v & 0xFF));
        b.append(char(v >> 8));
    };
    const std::uint32_t data = std::uint32_t(frames) * 2;
    QByteArray b("RIFF");
    // The bytes after this field: 4 for WAVE, 24 for the format chunk, 8 for the data chunk's
    // header, then the samples. It stays true even when the data length below is made up.
    le32(b, 36 + data);
    b.append("WAVEfmt ");
    le32(b, 16);
    le16(b, 1);   // PCM
    le16(b, 1);   // mono
    le32(b, rate);
    // Bytes per second, two for each mono frame; even for the highest rate tested, 0x7FFFFFFF, the
    // product fits in 32 bits.
    le32(b, rate * 2);
    le16(b, 2);
    le16(b, 16);
    b.append("data");
    // 0 stands for the true length, so a claim of zero bytes cannot be made.
    le32(b, dataBytesClaimed ? dataBytesClaimed : data);
    for (int i = 0; i < frames; ++i)
        le16(b, 8192);   // a quarter of full scale
    return b;
}

} // namespace

TEST_F(SoundDecoderTest, SampleRatesOutsideTheSaneRangeAreRejectedAtOnce)
{
    // A 1 Hz header once asked for 48,000 output frames per input frame.
    struct Row { std::uint32_t rate; bool decodes; };
    // Both limits are accepted and their neighbours refused: 8000 and 384000 decode, 7999 and
    // 384001 do not.
    const Row rows[] = {
        {1, false}, {7999, false}, {8000, true}, {44100, true}, {384000, true}, {384001, false}, {0x7FFFFFFF, false},
    };
    for (const Row& row : rows) {
        const QByteArray wav = pcmWav(row.rate, 48000);
        const QString file = path(QStringLiteral("rate-%1.wav").arg(row.rate));
        ASSERT_TRUE(soundtest::writeBytes(file, wav));
        const PcmPtr fromFile = SoundDecoder::decodeSndfile(file);
        const PcmPtr fromMemory = SoundDecoder::decodeSndfile(wav);
        EXPECT_EQ(bool(fromFile), row.decodes) << row.rate;
        EXPECT_EQ(bool(fromMemory), row.decodes) << row.rate;
        // Read only when both decoded, as refused sounds are null. 48000 frames at 8000 Hz become
        // 288000, at 384000 Hz 6000.
        if (fromFile && fromMemory) {
            EXPECT_EQ(fromFile->samples, fromMemory->samples) << row.rate;
            EXPECT_EQ(fromFile->frames(), StereoResampler::outputFrames(48000, int(row.rate), AudioEngine::kSampleRate))
                << row.rate;
        }
    }
}

TEST_F(SoundDecoderTest, AHeaderClaimingFourGigabytesDecodesWhatIsThere)
{
    const QByteArray wav = pcmWav(8000, 800, 0xFFFFFFF0u);
    // The data chunk claims almost 4 GB but holds 1600 bytes. The length must come from the
    // samples read: 800 frames, times 6 from 8000 to 48000 Hz, make 4800.
    const PcmPtr pcm = SoundDecoder::decodeSndfile(wav);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->frames(), 800 * 6);
    EXPECT_NEAR(pcm->samples[100], 0.25f, 1e-3f);
}

TEST(StereoResamplerTest, OutputLengthOfAnyClaimedLengthDoesNotOverflow)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(StereoResampler::outputFrames(44100, 44100, 48000), 48000);
    // 1 × 48000 / 384000 is an eighth of a frame, yet the result is 1: a single input frame is not
    // lost.
    EXPECT_EQ(StereoResampler::outputFrames(1, 384000, 48000), 1);
    EXPECT_GT(StereoResampler::outputFrames(kMax, 8000, 48000), std::int64_t(1) << 40);
    // kMax / 48000 times 48000 just fits, but leaves less than 48000 below the maximum for any
    // rounding term.
    EXPECT_GT(StereoResampler::outputFrames(kMax / 48000, 44100, 48000), std::int64_t(1) << 40);
}

TEST(StereoResamplerTest, FeedingInBlocksGivesTheSameSoundAsOneBlock)
{
    std::vector<float> in;
    // The sides differ, so a swap would show, and 1001 frames leave a shorter last block: 1 frame
    // for blocks of 2, and 41 for blocks of 480.
    for (int i = 0; i < 1001; ++i) {
        in.push_back(std::sin(i * 0.05f));
        in.push_back(std::cos(i * 0.03f));
    }
    const std::int64_t frames = std::int64_t(in.size() / 2);
    for (const auto& [from, to] : std::vector<std::pair<int, int>>{{8000, 48000}, {44100, 48000}, {96000, 48000},
                                                                    {48000, 48000}, {384000, 48000}}) {
        std::vector<float> whole;
        StereoResampler one(from, to, 1 << 30, whole);
        one.feed(in.data(), frames);
        one.finish();
        EXPECT_EQ(std::int64_t(whole.size() / 2), StereoResampler::outputFrames(frames, from, to)) << from;
        for (int blockFrames : {1, 2, 7, 480}) {
            std::vector<float> pieces;
            StereoResampler r(from, to, 1 << 30, pieces);
            for (std::int64_t at = 0; at < frames; at += blockFrames)
                r.feed(in.data() + at * 2, std::min<std::int64_t>(blockFrames, frames - at));
            r.finish();
            // Exact equality, not nearness: the position between two input frames has to carry
            // over from one feed to the next without rounding that depends on the block size.
            EXPECT_EQ(pieces, whole) << from << " in blocks of " << blockFrames;
        }
    }
}

TEST(StereoResamplerTest, StopsAtTheFrameLimit)
{
    // 2000 frames of two samples. At 8000 Hz they would make 12000 output frames and at 48000 Hz
    // 2000, so the limit of 1500 is met inside the first feed either way.
    const std::vector<float> in(4000, 0.5f);
    for (int from : {8000, 48000}) {
        std::vector<float> out;
        StereoResampler r(from, 48000, 1500, out);
        EXPECT_FALSE(r.feed(in.data(), 2000)) << from;
        EXPECT_FALSE(r.feed(in.data(), 2000)) << "nothing more is taken";
        r.finish();
        EXPECT_EQ(out.size(), 3000u) << from;
    }
}

TEST_F(SoundDecoderTest, NonFiniteSamplesOfAFloatFileAreSilence)
{
    // NaN passed the limiter untouched and reached the device.
    const QString file = path(QStringLiteral("nan.wav"));
    // Three stereo frames, in a float file because 16-bit samples cannot hold such values. At the
    // mixer's rate neighbours are not blended, so each bad sample becomes 0 while its partner,
    // such as the 0.5 beside NaN, keeps its value.
    ASSERT_TRUE(writeStereoWav(file, SF_FORMAT_FLOAT, {0.5f, std::nanf(""), INFINITY, -INFINITY, -0.5f, 0.25f}));
    const PcmPtr pcm = SoundDecoder::decodeSndfile(file);
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->samples, (std::vector<float>{0.5f, 0.0f, 0.0f, 0.0f, -0.5f, 0.25f}));
}

TEST_F(SoundDecoderTest, AMidiFileWhoseEndLiesFarAwayStopsAfterItsLastSound)
{
    // One note, then the end of the track 2^28 ticks later: once ten minutes of
    // silence rendered on the GUI thread for a 40-byte file.
    auto vlq = [](std::uint32_t n) {
        QByteArray out(1, char(n & 0x7F));
        while (n >>= 7)
            out.prepend(char((n & 0x7F) | 0x80));
        return out;
    };
    const QByteArray track = QByteArray("\x00\x90\x3C\x64", 4) + vlq(0x0FFFFFFF) + QByteArray("\x80\x3C\x00\x00\xFF\x2F\x00", 7);
    QByteArray midi("MThd\0\0\0\x06\0\0\0\x01\x7F\xFF", 14);
    midi += "MTrk";
    // The track length goes high byte first, unlike the WAV header: 4 + 4 + 7 = 15 bytes give 00
    // 00 00 0F.
    for (int shift : {24, 16, 8, 0})
        midi += char((track.size() >> shift) & 0xFF);
    midi += track;
    const QString file = path(QStringLiteral("far-end.mid"));
    ASSERT_TRUE(soundtest::writeBytes(file, midi));
    SoundDecoder decoder;
    const PcmPtr pcm = decoder.decode(file, SoundDeviceType::Sequencer);
    ASSERT_TRUE(pcm);
    EXPECT_GT(rms(pcm, 0, 24000), 0.001) << "the note sounds";
    EXPECT_LT(seconds(pcm), 60.0) << "the rest of the file is silence and is not rendered";
}
