/*
 * Records scripts of timed console actions to video files and checks what comes out by decoding
 * them again. The fixture puts one route's fares, two tone sounds and a settings file naming them
 * into a temporary folder; a test turns a script text and a request into a file there, either by
 * calling ScriptRecorder::record or by starting the fd-record program, and reads it back with
 * probe or decodeAll. The expected frame numbers and sound positions are worked out from the
 * script's times, the 3 s lamp test and the 1 s stepping sound. Tests that need the program or a
 * speech voice skip themselves where it is missing.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sndfile.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <tuple>

#include "../tools/ToolRunner.h"
#include "MediaProbe.h"
#include "TestSimulator.h"
#include "core/Cp932.h"
#include "core/Hy3File.h"
#include "panel/Form1.h"
#include "sound/AudioEngine.h"
#include "record/RecordScript.h"
#include "record/ScriptRecorder.h"
#include "record/SubtitleFile.h"
#include "settings/SettingsStore.h"
#include "settings/mdlIniIo.h"
#include "sound/OpenJTalkEngine.h"
#include "sound/VoiceSettings.h"

namespace {

// A 440 Hz tone (a codec keeps a tone, not a constant level).
bool writeToneWav(const QString& path, int frames)
{
    // Zeroed first, so that the SF_INFO fields not set below reach libsndfile as 0 and not as
    // stack garbage.
    SF_INFO info{};
    info.samplerate = AudioEngine::kSampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> samples(static_cast<std::size_t>(frames));
    // Amplitude 0.5 stays well above the 0.2 that the sound checks ask for after a lossy codec,
    // and well away from clipping.
    for (int i = 0; i < frames; ++i)
        samples[std::size_t(i)] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * float(i) / AudioEngine::kSampleRate);
    sf_writef_float(file, samples.data(), frames);
    // sf_close returns 0 on success, so an error while finishing the file makes the helper fail
    // too.
    return sf_close(file) == 0;
}

// Route 7: five stops whose first fare grows by 10 a stop, a 0.25 s route-setting
// sound and a 1 s stepping sound played to its end before the stop shows.
class ScriptRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        std::vector<StopRecord> stops(5);
        for (int i = 0; i < 5; ++i) {
            stops[std::size_t(i)].Chimei = QStringLiteral("停留所%1").arg(i + 1);
            // Fares sit in Data[1] to Data[6]; slot 0 is left alone. All six grow by 10 a stop:
            // stop 1 has 100, 200 ... 600 and stop 3 has 120, 220 ... 620, so every step changes
            // all the digits' cells compared below.
            for (int k = 1; k <= 6; ++k)
                stops[std::size_t(i)].Data[std::size_t(k)] = std::int16_t(100 * k + 10 * i);
        }
        QFile fares(dir.filePath(QStringLiteral("7.hy3")));
        ASSERT_TRUE(fares.open(QIODevice::WriteOnly));
        ASSERT_TRUE(Hy3File::write(fares, stops));
        // Closed here so that the data is on disk before a recorder, or a separate process, opens
        // the file by its path.
        fares.close();

        const QString routeSound = dir.filePath(QStringLiteral("route.wav"));
        const QString stepSound = dir.filePath(QStringLiteral("step.wav"));
        // Lengths are in frames: a quarter of the sample rate is 0.25 s, the whole sample rate is
        // 1 s.
        ASSERT_TRUE(writeToneWav(routeSound, AudioEngine::kSampleRate / 4));
        ASSERT_TRUE(writeToneWav(stepSound, AudioEngine::kSampleRate));
        // Lives only until SetUp returns and takes its files with it, which is why the saved
        // settings are copied into dir below.
        QTemporaryDir settingsDir;
        {
            // A real simulator writes the settings file, so the recorder reads the format the
            // program itself saves. The inner block ends the simulator before its file is copied.
            auto sim = startTestSimulator(settingsDir.path());
            SettingsStore& s = sim->settings();
            s.txtSelectSound[0] = routeSound;
            s.txtSelectSound[7] = stepSound;
            s.setOption2(0);   // one stepping sound
            s.setOption6(0);   // played to its end before the stop shows
            ASSERT_TRUE(sim->ini().SaveIni());
        }
        settings = dir.filePath(QStringLiteral("sounds.in4"));
        // QFile::copy refuses to overwrite; the target is new because dir is fresh for each test.
        ASSERT_TRUE(QFile::copy(mdlIniIo::settingsPath(settingsDir.path(), QStringLiteral("FD-630")), settings));
    }

    // A request for an output file in the fixture's folder. Scale, chroma, console view and
    // subtitles keep the defaults of RecordRequest unless the test sets them, and several tests
    // rely on those defaults.
    RecordRequest request(const QString& name, int fps = 10) const
    {
        RecordRequest r;
        r.output = dir.filePath(name);
        r.dataFolder = dir.path();
        r.dataFolderGiven = true;
        r.settingsFile = settings;
        r.fps = fps;
        r.threads = 1;
        return r;
    }

    // Parses a script that is expected to be right. It uses EXPECT because ASSERT can't be used in
    // a function that returns a value; after a parse error the test is already marked as failed
    // and goes on with an empty script.
    static RecordScript script(const char* text)
    {
        RecordScript::Parsed p = RecordScript::parse(QString::fromUtf8(text));
        EXPECT_TRUE(p.script) << p.errors.join(u'\n').toStdString();
        return p.script.value_or(RecordScript{});
    }

    // Holds the inputs and the recorded files; QTemporaryDir deletes the folder together with the
    // fixture.
    QTemporaryDir dir;
    // Path of the settings copy in dir that names the two tones.
    QString settings;
};

// Lit (coloured, not grey) pixels of a fare digit (57 x 29 at y 40) in a frame at scale 1.
int litPixels(const QImage& frame, int digit)
{
    // Left edges of the six digit cells; digit counts from 1, hence the - 1 where it is used.
    static constexpr int kX[] = {130, 193, 256, 318, 381, 444};
    int lit = 0;
    for (int y = 40; y < 69; ++y)
        for (int x = kX[digit - 1]; x < kX[digit - 1] + 57; ++x) {
            const QRgb c = frame.pixel(x, y);
            // Adds 1 for a bright pixel whose red clearly exceeds its blue. A grey (200, 200, 200)
            // has a difference of 0 and is not counted, however bright; (255, 120, 0) is.
            lit += qRed(c) > 150 && qRed(c) - qBlue(c) > 80;
        }
    return lit;
}

// Cuts out the strip holding all six fare digits, 444 + 57 - 130 = 371 pixels wide. Comparing
// strips and not whole frames keeps a change elsewhere on the panel from deciding the test.
QImage digitCells(const QImage& frame)
{
    return frame.copy(130, 40, 444 + 57 - 130, 29);
}

} // namespace

TEST_F(ScriptRecorderTest, FramesShowTheLampTestThenTheFaresAndSoundsHoldTheActionsAfterThem)
{
    // Lossless, so frames compare exactly.
    const RecordRequest r = request(QStringLiteral("run.png"));
    const ScriptRecorder::Result result = ScriptRecorder::record(r, script("0 route 7\n"
                                                                            "4 next\n"
                                                                            "4.2 next   # held by the sound\n"
                                                                            "7 end\n"));
    ASSERT_EQ(result.exit, 0) << result.error.toStdString();
    // 7 s at 10 frames a second: frames 0 to 69, with none for the end time itself.
    EXPECT_EQ(result.frames, 70);
    const Decoded d = decodeAll(r.output);
    ASSERT_EQ(d.frames.size(), 70u);
    // Frame shown at a time. The 0.5 rounds to the nearest index, so a product such as 3.1 * 10
    // that falls a hair short of 31 doesn't slip to frame 30.
    auto at = [&d](double seconds) { return d.frames[std::size_t(seconds * 10 + 0.5)]; };
    ASSERT_EQ(at(0).size(), QSize(Form1::kWidth, Form1::kHeight));

    // The lamp test lights every segment ("888") for 3 s; then "100" ... "600".
    for (int digit = 1; digit <= 6; ++digit) {
        // "888" has all segments lit, so it must have more lit pixels than the fare that replaces
        // it. The next check makes sure that the fare itself is lit, since a dark panel would pass
        // this one.
        EXPECT_GT(litPixels(at(1.0), digit), litPixels(at(3.5), digit)) << digit;
        EXPECT_GT(litPixels(at(3.5), digit), 100) << digit;
    }
    // Samples are taken one frame to either side of a change, here 29 and 31 around 3 s, so the
    // test doesn't depend on which picture the frame exactly at the change shows.
    EXPECT_EQ(digitCells(at(0.1)), digitCells(at(2.9)));
    EXPECT_NE(digitCells(at(2.9)), digitCells(at(3.1)));
    // The stepping sound holds stop 2 back until it ends at 5 s; the second
    // "next" waits behind it and shows stop 3 at 6 s.
    EXPECT_EQ(digitCells(at(3.5)), digitCells(at(4.9)));
    EXPECT_NE(digitCells(at(4.9)), digitCells(at(5.1)));
    // The press at 4.2 s can start its own 1 s sound only when the first has ended at 5 s, so stop
    // 2 stays for a full second.
    EXPECT_EQ(digitCells(at(5.1)), digitCells(at(5.9)));
    EXPECT_NE(digitCells(at(5.9)), digitCells(at(6.1)));
    EXPECT_EQ(digitCells(at(6.1)), digitCells(at(6.9)));
}

// A script that starts later is the same video from its start on, frame for frame,
// and its sound begins there.
TEST_F(ScriptRecorderTest, AStartLaterGivesTheSameFramesFromThereOn)
{
    // Shared by both scripts, so they differ in nothing but the start line.
    const char* const actions = "0 route 7\n4 next\n4.2 next\n";
    const RecordRequest whole = request(QStringLiteral("whole.png"));
    // The joined std::string is a temporary; it lives until the end of this full expression, long
    // enough for script() to parse the pointer from c_str().
    ASSERT_EQ(ScriptRecorder::record(whole, script((std::string(actions) + "7 end\n").c_str())).exit, 0);
    RecordRequest later = request(QStringLiteral("later.png"));
    const ScriptRecorder::Result r = ScriptRecorder::record(later, script((std::string(actions) + "5.5 start\n7 end\n").c_str()));
    ASSERT_EQ(r.exit, 0) << r.error.toStdString();
    // From 5.5 s to 7 s is 1.5 s, 15 frames at 10 a second.
    EXPECT_EQ(r.frames, 15);
    const Decoded all = decodeAll(whole.output);
    const Decoded tail = decodeAll(later.output);
    ASSERT_EQ(all.frames.size(), 70u);
    ASSERT_EQ(tail.frames.size(), 15u);
    // Frame j of the later video is frame 5.5 * 10 + j = 55 + j of the whole one; the last pair is
    // 14 and 69. The actions before the start must therefore have run as if recorded.
    for (std::size_t j = 0; j < tail.frames.size(); ++j)
        EXPECT_TRUE(tail.frames[j] == all.frames[55 + j]) << j;

    // The sound is checked in a second recording, as WebM, because the PNG animation has no sound
    // track.
    const RecordRequest sound = request(QStringLiteral("later.webm"), 25);
    ASSERT_EQ(ScriptRecorder::record(sound, script("0 route 7\n4 next\n4.5 start\n6 end\n")).exit, 0);
    const Probe p = probe(sound.output);
    // 1.5 s at 25 frames a second is 37.5; the part frame counts as a whole one.
    EXPECT_EQ(p.videoFrames, 38);
    const Decoded d = decodeAll(sound.output);
    // Guards the indices below. 1.5 s would give 15 tenths; one fewer is accepted.
    ASSERT_GE(d.peakPerTenth.size(), 14u);
    EXPECT_GT(d.peakPerTenth[2], 0.2f);    // the stepping sound's second half, 4.5 to 5 s
    // Tenth 10 begins at 4.5 + 1.0 = 5.5 s, half a second after the stepping sound has ended.
    EXPECT_LT(d.peakPerTenth[10], 0.01f);
}

TEST_F(ScriptRecorderTest, WebmLastsTheScriptAndCarriesTheSoundsWhereTheyPlay)
{
    const RecordRequest r = request(QStringLiteral("run.webm"), 25);
    const ScriptRecorder::Result result = ScriptRecorder::record(r, script("0 route 7\n4 next\n6 end\n"));
    ASSERT_EQ(result.exit, 0) << result.error.toStdString();
    const Probe p = probe(r.output);
    // The request leaves the scale alone, and a WebM then comes out at twice the panel's size.
    EXPECT_EQ(p.width, 2 * Form1::kWidth);
    EXPECT_EQ(p.height, 2 * Form1::kHeight);
    EXPECT_EQ(av_q2d(p.rate), 25.0);
    EXPECT_EQ(p.videoFrames, 150);
    // The tolerance is a little more than one frame, which lasts 0.04 s at this rate.
    EXPECT_NEAR(p.seconds, 6.0, 0.05);
    ASSERT_TRUE(p.audio);
    const Decoded d = decodeAll(r.output);
    // Of the 60 tenths in 6 s the last may be missing; the highest index read below is 55.
    ASSERT_GE(d.peakPerTenth.size(), 59u);
    // Entry n covers the tenth from n / 10 s on, so entry 1 is 0.1 to 0.2 s, wholly inside the
    // 0.25 s sound.
    EXPECT_GT(d.peakPerTenth[1], 0.2f);     // the route-setting sound, 0 to 0.25 s
    EXPECT_LT(d.peakPerTenth[20], 0.01f);   // quiet during the lamp test
    EXPECT_GT(d.peakPerTenth[45], 0.2f);    // the stepping sound, 4 to 5 s
    EXPECT_LT(d.peakPerTenth[55], 0.01f);
}

// One run of the tool to the next (a process draws its text the same each time it starts).
TEST_F(ScriptRecorderTest, TheSameScriptGivesTheSameFile)
{
    if (!toolBuilt(QStringLiteral("fd-record")))
        GTEST_SKIP() << "fd-record not built";
    const QString scriptFile = dir.filePath(QStringLiteral("again.txt"));
    QFile f(scriptFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0 route 7\n0.5 end\n");
    // Closed before the tool starts, so the child process finds the whole script.
    f.close();
    QByteArray files[2];
    for (QByteArray& bytes : files) {
        // Both runs write to the same path, so the second replaces the first and the output name
        // can't cause a difference. The bytes are read into memory after each run for that reason.
        const QString out = dir.filePath(QStringLiteral("again.webm"));
        const ToolRun run = runTool(QStringLiteral("fd-record"),
                                    {QStringLiteral("--script"), scriptFile, QStringLiteral("--data"), dir.path(),
                                     QStringLiteral("--settings"), settings, QStringLiteral("--fps"),
                                     QStringLiteral("10"), QStringLiteral("-o"), out});
        ASSERT_EQ(run.exit, 0) << run.err.toStdString();
        QFile written(out);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        bytes = written.readAll();
    }
    // Two empty files would also be equal.
    EXPECT_FALSE(files[0].isEmpty());
    EXPECT_TRUE(files[0] == files[1]);
}

TEST_F(ScriptRecorderTest, ScaleEnlargesEveryPixelAndTheConsoleGoesBesideOrUnder)
{
    // 0.4 s at 5 frames a second gives the 2 frames expected below.
    RecordRequest r = request(QStringLiteral("big.png"), 5);
    r.scale = 2;
    r.console = RecordRequest::ConsoleView::Under;
    ASSERT_EQ(ScriptRecorder::record(r, script("0 route 7\n0.4 end\n")).exit, 0);
    const Decoded d = decodeAll(r.output);
    ASSERT_EQ(d.frames.size(), 2u);
    const QImage& f = d.frames[0];
    EXPECT_EQ(f.width(), 2 * Form1::kWidth);
    // The console under the panel adds height but leaves the width at twice the panel's. The
    // colour check that follows covers the panel's area alone, as its loops stop at 2 * kHeight.
    EXPECT_GT(f.height(), 2 * Form1::kHeight);
    // Nearest neighbour: every 2 x 2 block is one colour.
    for (int y = 0; y < 2 * Form1::kHeight; y += 2)
        for (int x = 0; x < 2 * Form1::kWidth; x += 2)
            ASSERT_TRUE(f.pixel(x, y) == f.pixel(x + 1, y + 1) && f.pixel(x, y) == f.pixel(x + 1, y)) << x << "," << y;
}

TEST_F(ScriptRecorderTest, ARouteWithoutDataIsNamedAndNothingIsWritten)
{
    // The folder holds data for route 7 alone, so route 99 can't be set.
    const RecordRequest r = request(QStringLiteral("none.webm"));
    const ScriptRecorder::Result result = ScriptRecorder::record(r, script("0 route 7\n2 route 99\n3 end\n"));
    // A script that parses but can't be carried out ends with 1; the tool's test below expects 2
    // for a script that doesn't parse.
    EXPECT_EQ(result.exit, 1);
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("line 2: route 99"))) << result.error.toStdString();
    // Route 7 at 0 s is valid and the failing line comes 2 s later, yet no output may be left
    // behind.
    EXPECT_FALSE(QFile::exists(r.output));
}

TEST(FdRecordTool, AWrongScriptLineIsNamedAndNothingIsWritten)
{
    if (!toolBuilt(QStringLiteral("fd-record")))
        GTEST_SKIP() << "fd-record not built";
    // This is a plain TEST without the fixture, so it needs a folder of its own.
    QTemporaryDir dir;
    const QString scriptFile = dir.filePath(QStringLiteral("bad.txt"));
    QFile f(scriptFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0 route 1\n2 nxet\n3 end\n");
    f.close();
    const QString out = dir.filePath(QStringLiteral("out.webm"));
    const ToolRun run = runTool(QStringLiteral("fd-record"), {QStringLiteral("--script"), scriptFile,
                                                              QStringLiteral("-o"), out});
    EXPECT_EQ(run.exit, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("bad.txt: line 2: "))) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(out));

    // The same script with an .avi output: again status 2 and no recording, and here the message
    // has to begin with the program's name.
    const ToolRun usage = runTool(QStringLiteral("fd-record"), {QStringLiteral("--script"), scriptFile,
                                                                QStringLiteral("-o"), dir.filePath("out.avi")});
    EXPECT_EQ(usage.exit, 2);
    EXPECT_TRUE(usage.err.startsWith(QStringLiteral("fd-record: "))) << usage.err.toStdString();
}

namespace {

// Peak signal-to-noise ratio of one channel (0 red, 1 green, 2 blue) of b against a.
double psnr(const QImage& a, const QImage& b, int channel)
{
    // Reads b at a's coordinates, so b must be at least as large as a.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int u = channel == 0 ? qRed(p) : channel == 1 ? qGreen(p) : qBlue(p);
            const int v = channel == 0 ? qRed(q) : channel == 1 ? qGreen(q) : qBlue(q);
            sum += double(u - v) * (u - v);
        }
    const double mse = sum / (double(a.width()) * a.height());
    // Equal images have a mean squared error of 0, which can't be divided by, so they get 99.
    // Otherwise, channels that differ by 5 levels everywhere give 25, and 10 * log10(65025 / 25)
    // is about 34.2 dB, just above the limit of 34 used below.
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

// What a player sees in each kind of file at each size: 4:2:0 in an even frame by
// default (what browsers and phones play), 4:4:4 only when asked, the MP4's index
// first, a GIF's frames never shorter than 2/100 s.
TEST_F(ScriptRecorderTest, StreamPropertiesOverFormatsAndScales)
{
    using Chroma = MediaEncoder::Chroma;
    // One recording and what must be found in its file. AV_PIX_FMT_NONE and FF_PROFILE_UNKNOWN
    // mean that the property isn't checked; an empty audio name means that no audio codec is
    // expected.
    struct Case {
        const char* name;
        int scale;   // 0: the default
        Chroma chroma;
        int fps;
        QSize size;
        const char* codec;
        AVPixelFormat pixels;
        int profile;
        const char* audio;
        int frames;
    };
    // The odd width explains the sizes in the table: 4:2:0 needs even sides, so 523 becomes 524
    // and 3 * 523 = 1569 becomes 1570, while scales 2 and 4 are even already. 4:4:4, GIF and PNG
    // keep the exact multiple.
    const QSize panel(Form1::kWidth, Form1::kHeight);   // 523 x 240
    // The script below lasts 1 s, so the frame count equals the frame rate, except for r60.gif:
    // GIF delays are whole hundredths of a second, and at no less than 2/100 s a frame, 1 s holds
    // 50 frames and not 60.
    const std::vector<Case> cases{
        {"s1.webm", 1, Chroma::Subsampled, 10, {524, 240}, "vp9", AV_PIX_FMT_YUV420P, FF_PROFILE_VP9_0, "opus", 10},
        {"s0.webm", 0, Chroma::Subsampled, 10, panel * 2, "vp9", AV_PIX_FMT_YUV420P, FF_PROFILE_VP9_0, "opus", 10},
        {"s3.webm", 3, Chroma::Subsampled, 10, {1570, 720}, "vp9", AV_PIX_FMT_YUV420P, FF_PROFILE_VP9_0, "opus", 10},
        {"f1.webm", 1, Chroma::Full, 10, panel, "vp9", AV_PIX_FMT_YUV444P, FF_PROFILE_VP9_1, "opus", 10},
        {"s1.mp4", 1, Chroma::Subsampled, 10, {524, 240}, "h264", AV_PIX_FMT_YUV420P, FF_PROFILE_H264_HIGH, "aac", 10},
        {"s0.mp4", 0, Chroma::Subsampled, 25, panel * 2, "h264", AV_PIX_FMT_YUV420P, FF_PROFILE_H264_HIGH, "aac", 25},
        {"s3.mp4", 3, Chroma::Subsampled, 10, {1570, 720}, "h264", AV_PIX_FMT_YUV420P, FF_PROFILE_H264_HIGH, "aac", 10},
        {"s4.mp4", 4, Chroma::Subsampled, 10, panel * 4, "h264", AV_PIX_FMT_YUV420P, FF_PROFILE_H264_HIGH, "aac", 10},
        {"f3.mp4", 3, Chroma::Full, 10, panel * 3, "h264", AV_PIX_FMT_YUV444P, FF_PROFILE_H264_HIGH_444_PREDICTIVE,
         "aac", 10},
        {"s1.gif", 0, Chroma::Subsampled, 10, panel, "gif", AV_PIX_FMT_NONE, FF_PROFILE_UNKNOWN, "", 10},
        {"r60.gif", 2, Chroma::Subsampled, 60, panel * 2, "gif", AV_PIX_FMT_NONE, FF_PROFILE_UNKNOWN, "", 50},
        {"r33.gif", 1, Chroma::Subsampled, 33, panel, "gif", AV_PIX_FMT_NONE, FF_PROFILE_UNKNOWN, "", 33},
        {"s0.png", 0, Chroma::Subsampled, 10, panel, "apng", AV_PIX_FMT_RGB24, FF_PROFILE_UNKNOWN, "", 10},
        {"s2.png", 2, Chroma::Subsampled, 10, panel * 2, "apng", AV_PIX_FMT_RGB24, FF_PROFILE_UNKNOWN, "", 10},
    };
    for (const Case& c : cases) {
        // Puts the case's file name into the failure messages, as all cases share the same checks.
        SCOPED_TRACE(c.name);
        RecordRequest r = request(QString::fromLatin1(c.name), c.fps);
        r.scale = c.scale;
        r.chroma = c.chroma;
        const ScriptRecorder::Result result = ScriptRecorder::record(r, script("0 route 7\n1 end\n"));
        ASSERT_EQ(result.exit, 0) << result.error.toStdString();
        const Probe p = probe(r.output);
        ASSERT_TRUE(p.opened);
        EXPECT_EQ(QSize(p.width, p.height), c.size);
        EXPECT_EQ(p.codec, QLatin1String(c.codec));
        if (c.pixels != AV_PIX_FMT_NONE) {
            EXPECT_EQ(p.pixelFormat, c.pixels) << av_get_pix_fmt_name(p.pixelFormat);
        }
        if (c.profile != FF_PROFILE_UNKNOWN) {
            EXPECT_EQ(p.profile, c.profile);
        }
        EXPECT_EQ(p.audioCodec, QLatin1String(c.audio));
        EXPECT_EQ(p.videoFrames, c.frames);
        EXPECT_EQ(result.frames, c.frames);
        if (p.codec == u"apng")
            continue;   // its reader gives no duration
        EXPECT_NEAR(p.seconds, 1.0, 0.035);
        if (p.codec == u"gif") {
            // Slightly under 0.02, so that a delay of exactly 2/100 s isn't failed by
            // floating-point rounding.
            for (double d : p.frameSeconds)
                EXPECT_GE(d, 0.0199);
            // The note about the limit must be there when more than 50 frames a second were asked
            // for, and must be absent otherwise.
            EXPECT_EQ(result.notes.join(u' ').contains(QStringLiteral("at most 50 frames")), c.fps > 50);
        }
        if (p.codec == u"h264") {
            // The moov box is the index of an MP4 and mdat holds the media. With moov first, a
            // player can begin before it has fetched the whole file.
            const std::vector<std::string> boxes = mp4Boxes(r.output);
            const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
            ASSERT_NE(moov, boxes.end());
            EXPECT_LT(moov - boxes.begin(), std::find(boxes.begin(), boxes.end(), "mdat") - boxes.begin());
        }
    }

    // The default size keeps the colour of the stop name's one-pixel dots: the
    // picture of the default WebM against the lossless one.
    const Decoded video = decodeAll(dir.filePath(QStringLiteral("s0.webm")));
    const Decoded exact = decodeAll(dir.filePath(QStringLiteral("s2.png")));
    ASSERT_EQ(video.frames.size(), 10u);
    ASSERT_EQ(exact.frames.size(), 10u);
    // Each channel is checked by itself, since halved colour resolution can spoil red or blue
    // while green still looks right. Frame 5 is at 0.5 s, during the lamp test.
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_GT(psnr(exact.frames[5], video.frames[5], channel), 34.0) << channel;
}

// Ctrl+C or a SIGTERM mid-way: the file being replaced stays byte for byte, no
// part of the new one is left, and the status says which signal stopped it.
TEST_F(ScriptRecorderTest, AnInterruptedRunKeepsTheOldFileAndLeavesNothingElse)
{
    if (!toolBuilt(QStringLiteral("fd-record")))
        GTEST_SKIP() << "fd-record not built";
    const QString scriptFile = dir.filePath(QStringLiteral("long.txt"));
    QFile f(scriptFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // An hour of video, so the recording is still far from its end when the signal arrives.
    f.write("0 route 7\n4 next\n3600 end\n");
    f.close();
    // A folder of its own, because the listing below must show nothing but the target and dir
    // already holds the sounds, fares and script.
    QDir out(dir.filePath(QStringLiteral("out")));
    ASSERT_TRUE(out.mkpath(QStringLiteral(".")));
    const QString target = out.filePath(QStringLiteral("take.webm"));
    // Not a video at all: what counts is that these bytes are still there afterwards.
    const QByteArray old("an earlier take, not to be lost");
    QFile oldFile(target);
    ASSERT_TRUE(oldFile.open(QIODevice::WriteOnly));
    oldFile.write(old);
    oldFile.close();

    // The statuses follow the shell's convention of 128 plus the signal number: 128 + 2 for
    // SIGINT, 128 + 15 for SIGTERM. The second pass also relies on the first having left the old
    // file in place.
    for (const auto& [signal, name, status] : {std::tuple{SIGINT, "SIGINT", 130}, std::tuple{SIGTERM, "SIGTERM", 143}}) {
        SCOPED_TRACE(name);
        QProcess p;
        // Started here with QProcess because the test needs the process ID and has to signal the
        // child while it runs.
        p.setProgram(toolPath(QStringLiteral("fd-record")));
        p.setArguments({QStringLiteral("--script"), scriptFile, QStringLiteral("--data"), dir.path(),
                        QStringLiteral("--settings"), settings, QStringLiteral("--scale"), QStringLiteral("1"),
                        QStringLiteral("-o"), target});
        p.start();
        ASSERT_TRUE(p.waitForStarted());
        // Mid-way: once the new file is being written beside the old one.
        const QString temporary = out.filePath(QStringLiteral(".take.webm.fd630-%1.tmp").arg(p.processId()));
        // Polls for at most 1200 * 50 ms = 60 s and stops early if the child ends. The size is 0
        // while the file doesn't exist, and a new QFileInfo each round avoids a cached size.
        for (int i = 0; i < 1200 && !QFileInfo(temporary).size() && p.state() == QProcess::Running; ++i)
            p.waitForFinished(50);
        ASSERT_GT(QFileInfo(temporary).size(), 0);
        ::kill(pid_t(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(60000));
        // NormalExit shows that the program caught the signal and returned by itself; a process
        // ended by the signal would be reported as CrashExit.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), status);
        const QString err = QString::fromUtf8(p.readAllStandardError()).trimmed();
        // After trimming, no newline is left: the message is a single line.
        EXPECT_EQ(err.count(u'\n'), 0) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(name))) << err.toStdString();
        EXPECT_EQ(out.entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("take.webm")});
        QFile kept(target);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), old);
    }
}

// "音声の調節" kept beside the settings file speaks the recorded announcements as
// it speaks the live ones: at twice the speed, clearly shorter.
TEST_F(ScriptRecorderTest, TheVoiceSettingsBesideTheSettingsFileSpeakTheAnnouncements)
{
    // Needed only to ask whether a speech engine can be created on this machine.
    AudioEngine probeMixer;
    if (!OpenJTalkEngine::create(probeMixer, QString(), QStringLiteral("FD-630")))
        GTEST_SKIP() << "no Open JTalk or voice";
    QFile tape(dir.filePath(QStringLiteral("7tp.csv")));
    ASSERT_TRUE(tape.open(QIODevice::WriteOnly));
    // The announcement file is written in code page 932 with CRLF line ends, not in UTF-8.
    tape.write(Cp932::encode(QStringLiteral("\"次は、中央病院前です。お降りの方はお知らせください。\",0,0\r\n")));
    tape.close();
    // The fast voice gets a folder of its own, so that it applies to the copied settings and not
    // to the fixture's. The copy is called mine.in4 and the voice file FD-630.voice.ini, so the
    // two belong together by folder and not by name.
    QDir fast(dir.filePath(QStringLiteral("fast")));
    ASSERT_TRUE(fast.mkpath(QStringLiteral(".")));
    ASSERT_TRUE(QFile::copy(settings, fast.filePath(QStringLiteral("mine.in4"))));
    VoiceSettings voice = VoiceSettings::load(QString(), OpenJTalkEngine::defaultVoice());
    voice.speed = 2.0;
    ASSERT_TRUE(voice.save(fast.filePath(QStringLiteral("FD-630.voice.ini"))));

    // Tenths of a second with speech in them.
    auto spoken = [&](const QString& settingsFile, const QString& name) {
        RecordRequest r = request(name, 5);
        r.settingsFile = settingsFile;
        r.scale = 1;
        const ScriptRecorder::Result result = ScriptRecorder::record(r, script("0 route 7\n4 tape-next\n14 end\n"));
        // EXPECT, because this lambda returns a value and ASSERT would need one that returns void.
        EXPECT_EQ(result.exit, 0) << result.error.toStdString();
        const Decoded d = decodeAll(r.output);
        int tenths = 0;
        // Starts at tenth 40, the press at 4 s, which leaves out the route-setting sound at the
        // beginning.
        for (std::size_t i = 40; i < d.peakPerTenth.size(); ++i)
            tenths += d.peakPerTenth[i] > 0.02f;
        return tenths;
    };
    const int normal = spoken(settings, QStringLiteral("normal.webm"));
    const int twice = spoken(fast.filePath(QStringLiteral("mine.in4")), QStringLiteral("fast.webm"));
    // More than 2.5 s of sound shows that the announcement was really spoken, so the comparison
    // below means something.
    EXPECT_GT(normal, 25);
    // Double speed should about halve the count; 0.8 leaves room for the coarse tenths. With 50
    // tenths at normal speed, the fast run must stay below 40.
    EXPECT_LT(double(twice), 0.8 * normal) << twice << " / " << normal;
}

// One cue an announcement with its written text, from its first to its last
// sample heard (or to where the next one cut it off), in the file and the track.
TEST_F(ScriptRecorderTest, SubtitlesFollowTheAnnouncementsToTheMillisecond)
{
    AudioEngine probeMixer;
    if (!OpenJTalkEngine::create(probeMixer, QString(), QStringLiteral("FD-630")))
        GTEST_SKIP() << "no Open JTalk or voice";
    QFile tape(dir.filePath(QStringLiteral("7tp.csv")));
    ASSERT_TRUE(tape.open(QIODevice::WriteOnly));
    // Two rows with different texts, so the two presses of tape-next give cues that can be told
    // apart.
    tape.write(Cp932::encode(QStringLiteral("\"次は、中央病院前です。お降りの方はお知らせください。\",0,0\r\n"
                                            "\"毎度ご乗車ありがとうございます。\",0,0\r\n")));
    tape.close();
    for (const char* name : {"cues.webm", "cues.mp4"}) {
        SCOPED_TRACE(name);
        const bool webm = QByteArray(name).endsWith("webm");
        RecordRequest r = request(QString::fromLatin1(name), 10);
        r.scale = 1;
        r.subtitles = dir.filePath(webm ? QStringLiteral("cues.vtt") : QStringLiteral("cues.srt"));
        // The second press comes at 6 s, while the first announcement is still being spoken, and
        // cuts it off.
        const ScriptRecorder::Result result = ScriptRecorder::record(r, script("0 route 7\n4 tape-next\n6 tape-next\n14 end\n"));
        ASSERT_EQ(result.exit, 0) << result.error.toStdString();
        QFile subtitles(r.subtitles);
        ASSERT_TRUE(subtitles.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(subtitles.readAll());
        // Groups 1 to 4 are the start, 5 to 8 the end and 9 the text. The [,.] accepts both forms,
        // as SRT puts a comma before the milliseconds and WebVTT a dot.
        const QRegularExpression cue(QStringLiteral("(\\d\\d):(\\d\\d):(\\d\\d)[,.](\\d{3}) --> (\\d\\d):(\\d\\d):(\\d\\d)[,.](\\d{3})\\n([^\\n]+)\\n"));
        std::vector<SubtitleCue> cues;
        for (auto it = cue.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Converts four groups to milliseconds: 00:00:06,000 gives ((0 * 60 + 0) * 60 + 6) *
            // 1000 + 0 = 6000.
            auto ms = [&m](int from) {
                return ((m.captured(from).toLongLong() * 60 + m.captured(from + 1).toLongLong()) * 60
                        + m.captured(from + 2).toLongLong()) * 1000 + m.captured(from + 3).toLongLong();
            };
            cues.push_back({ms(1), ms(5), m.captured(9)});
        }
        // Compared with webm and not just expected true, so a .vtt must have the header and an
        // .srt must not.
        EXPECT_EQ(text.startsWith(QStringLiteral("WEBVTT\n\n")), webm);
        EXPECT_EQ(text.startsWith(QStringLiteral("1\n")), !webm);
        ASSERT_EQ(cues.size(), 2u) << text.toStdString();
        EXPECT_EQ(cues[0].text, QStringLiteral("次は、中央病院前です。お降りの方はお知らせください。"));
        EXPECT_EQ(cues[1].text, QStringLiteral("毎度ご乗車ありがとうございます。"));
        // Each starts with its first sound after the press, the first is cut at 6 s.
        EXPECT_GE(cues[0].startMs, 4000);
        EXPECT_LT(cues[0].startMs, 4500);
        // Exact, because the cut is the press itself and not something found in the sound.
        EXPECT_EQ(cues[0].endMs, 6000);
        EXPECT_GE(cues[1].startMs, 6000);
        EXPECT_LT(cues[1].endMs, 14000);

        // The sound: silent before each cue, heard at its first millisecond and
        // at its last, silent after the second.
        const Decoded d = decodeAll(r.output);
        // Loudest millisecond in from (included) to to (excluded), clipped to the sound there is.
        // An empty range gives 0, so a stretch past the end counts as silence.
        auto peak = [&d](qint64 from, qint64 to) {
            float m = 0;
            for (qint64 i = std::max<qint64>(0, from); i < to && i < qint64(d.peakPerMs.size()); ++i)
                m = std::max(m, d.peakPerMs[std::size_t(i)]);
            return m;
        };
        // Listens to the first and the last 30 ms inside each cue, which fails if a cue begins too
        // early or lasts too long.
        for (const SubtitleCue& c : cues) {
            EXPECT_GT(peak(c.startMs, c.startMs + 30), 0.001f) << c.startMs;
            EXPECT_GT(peak(c.endMs - 30, c.endMs), 0.001f) << c.endMs;
        }
        // The gaps of 8 ms before the first cue and 25 ms after the last leave room for a lossy
        // codec, which spreads a sound slightly beyond its edges.
        EXPECT_LT(peak(3000, cues[0].startMs - 8), 0.001f);
        EXPECT_LT(peak(cues[1].endMs + 25, 14000), 0.002f);

        // The video's own track: the same cues.
        const Probe p = probe(r.output);
        EXPECT_EQ(p.subtitleCodec, webm ? QStringLiteral("webvtt") : QStringLiteral("mov_text"));
        ASSERT_EQ(p.cues.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            // Times in the container may not begin at 0, so they are taken relative to the first
            // video frame before they are compared with the file's.
            EXPECT_EQ(p.cues[i].startMs - p.videoStartMs, cues[i].startMs);
            EXPECT_EQ(p.cues[i].endMs - p.videoStartMs, cues[i].endMs);
            // endsWith, because a packet can have bytes before the text: mov_text puts a two-byte
            // length there.
            EXPECT_TRUE(p.cues[i].data.endsWith(cues[i].text.toUtf8()));
        }
    }
    // Without the track: the file only.
    RecordRequest r = request(QStringLiteral("plain.webm"), 10);
    r.subtitles = dir.filePath(QStringLiteral("plain.srt"));
    r.subtitleTrack = false;
    ASSERT_EQ(ScriptRecorder::record(r, script("0 route 7\n4 tape-next\n6 end\n")).exit, 0);
    EXPECT_TRUE(probe(r.output).subtitleCodec.isEmpty());
    EXPECT_TRUE(QFileInfo(r.subtitles).size() > 0);
}
