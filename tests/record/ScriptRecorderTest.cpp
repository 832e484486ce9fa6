#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sndfile.h>
#include <cmath>

#include "../tools/ToolRunner.h"
#include "MediaProbe.h"
#include "TestSimulator.h"
#include "core/Hy3File.h"
#include "panel/Form1.h"
#include "sound/AudioEngine.h"
#include "record/RecordScript.h"
#include "record/ScriptRecorder.h"
#include "settings/SettingsStore.h"
#include "settings/mdlIniIo.h"

namespace {

// A 440 Hz tone (a codec keeps a tone, not a constant level).
bool writeToneWav(const QString& path, int frames)
{
    SF_INFO info{};
    info.samplerate = AudioEngine::kSampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> samples(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[std::size_t(i)] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * float(i) / AudioEngine::kSampleRate);
    sf_writef_float(file, samples.data(), frames);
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
            for (int k = 1; k <= 6; ++k)
                stops[std::size_t(i)].Data[std::size_t(k)] = std::int16_t(100 * k + 10 * i);
        }
        QFile fares(dir.filePath(QStringLiteral("7.hy3")));
        ASSERT_TRUE(fares.open(QIODevice::WriteOnly));
        ASSERT_TRUE(Hy3File::write(fares, stops));
        fares.close();

        const QString routeSound = dir.filePath(QStringLiteral("route.wav"));
        const QString stepSound = dir.filePath(QStringLiteral("step.wav"));
        ASSERT_TRUE(writeToneWav(routeSound, AudioEngine::kSampleRate / 4));
        ASSERT_TRUE(writeToneWav(stepSound, AudioEngine::kSampleRate));
        QTemporaryDir settingsDir;
        {
            auto sim = startTestSimulator(settingsDir.path());
            SettingsStore& s = sim->settings();
            s.txtSelectSound[0] = routeSound;
            s.txtSelectSound[7] = stepSound;
            s.setOption2(0);   // one stepping sound
            s.setOption6(0);   // played to its end before the stop shows
            ASSERT_TRUE(sim->ini().SaveIni());
        }
        settings = dir.filePath(QStringLiteral("sounds.in4"));
        ASSERT_TRUE(QFile::copy(mdlIniIo::settingsPath(settingsDir.path(), QStringLiteral("FD-630")), settings));
    }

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

    static RecordScript script(const char* text)
    {
        RecordScript::Parsed p = RecordScript::parse(QString::fromUtf8(text));
        EXPECT_TRUE(p.script) << p.errors.join(u'\n').toStdString();
        return p.script.value_or(RecordScript{});
    }

    QTemporaryDir dir;
    QString settings;
};

// Lit (coloured, not grey) pixels of a fare digit (57 x 29 at y 40) in a frame at scale 1.
int litPixels(const QImage& frame, int digit)
{
    static constexpr int kX[] = {130, 193, 256, 318, 381, 444};
    int lit = 0;
    for (int y = 40; y < 69; ++y)
        for (int x = kX[digit - 1]; x < kX[digit - 1] + 57; ++x) {
            const QRgb c = frame.pixel(x, y);
            lit += qRed(c) > 150 && qRed(c) - qBlue(c) > 80;
        }
    return lit;
}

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
    EXPECT_EQ(result.frames, 70);
    const Decoded d = decodeAll(r.output);
    ASSERT_EQ(d.frames.size(), 70u);
    auto at = [&d](double seconds) { return d.frames[std::size_t(seconds * 10 + 0.5)]; };
    ASSERT_EQ(at(0).size(), QSize(Form1::kWidth, Form1::kHeight));

    // The lamp test lights every segment ("888") for 3 s; then "100" ... "600".
    for (int digit = 1; digit <= 6; ++digit) {
        EXPECT_GT(litPixels(at(1.0), digit), litPixels(at(3.5), digit)) << digit;
        EXPECT_GT(litPixels(at(3.5), digit), 100) << digit;
    }
    EXPECT_EQ(digitCells(at(0.1)), digitCells(at(2.9)));
    EXPECT_NE(digitCells(at(2.9)), digitCells(at(3.1)));
    // The stepping sound holds stop 2 back until it ends at 5 s; the second
    // "next" waits behind it and shows stop 3 at 6 s.
    EXPECT_EQ(digitCells(at(3.5)), digitCells(at(4.9)));
    EXPECT_NE(digitCells(at(4.9)), digitCells(at(5.1)));
    EXPECT_EQ(digitCells(at(5.1)), digitCells(at(5.9)));
    EXPECT_NE(digitCells(at(5.9)), digitCells(at(6.1)));
    EXPECT_EQ(digitCells(at(6.1)), digitCells(at(6.9)));
}

TEST_F(ScriptRecorderTest, WebmLastsTheScriptAndCarriesTheSoundsWhereTheyPlay)
{
    const RecordRequest r = request(QStringLiteral("run.webm"), 25);
    const ScriptRecorder::Result result = ScriptRecorder::record(r, script("0 route 7\n4 next\n6 end\n"));
    ASSERT_EQ(result.exit, 0) << result.error.toStdString();
    const Probe p = probe(r.output);
    EXPECT_EQ(p.width, 523);
    EXPECT_EQ(p.height, 240);
    EXPECT_EQ(av_q2d(p.rate), 25.0);
    EXPECT_EQ(p.videoFrames, 150);
    EXPECT_NEAR(p.seconds, 6.0, 0.05);
    ASSERT_TRUE(p.audio);
    const Decoded d = decodeAll(r.output);
    ASSERT_GE(d.peakPerTenth.size(), 59u);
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
    f.close();
    QByteArray files[2];
    for (QByteArray& bytes : files) {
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
    EXPECT_FALSE(files[0].isEmpty());
    EXPECT_TRUE(files[0] == files[1]);
}

TEST_F(ScriptRecorderTest, ScaleEnlargesEveryPixelAndTheConsoleGoesBesideOrUnder)
{
    RecordRequest r = request(QStringLiteral("big.png"), 5);
    r.scale = 2;
    r.console = RecordRequest::ConsoleView::Under;
    ASSERT_EQ(ScriptRecorder::record(r, script("0 route 7\n0.4 end\n")).exit, 0);
    const Decoded d = decodeAll(r.output);
    ASSERT_EQ(d.frames.size(), 2u);
    const QImage& f = d.frames[0];
    EXPECT_EQ(f.width(), 2 * Form1::kWidth);
    EXPECT_GT(f.height(), 2 * Form1::kHeight);
    // Nearest neighbour: every 2 x 2 block is one colour.
    for (int y = 0; y < 2 * Form1::kHeight; y += 2)
        for (int x = 0; x < 2 * Form1::kWidth; x += 2)
            ASSERT_TRUE(f.pixel(x, y) == f.pixel(x + 1, y + 1) && f.pixel(x, y) == f.pixel(x + 1, y)) << x << "," << y;
}

TEST_F(ScriptRecorderTest, ARouteWithoutDataIsNamedAndNothingIsWritten)
{
    const RecordRequest r = request(QStringLiteral("none.webm"));
    const ScriptRecorder::Result result = ScriptRecorder::record(r, script("0 route 7\n2 route 99\n3 end\n"));
    EXPECT_EQ(result.exit, 1);
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("line 2: route 99"))) << result.error.toStdString();
    EXPECT_FALSE(QFile::exists(r.output));
}

TEST(FdRecordTool, AWrongScriptLineIsNamedAndNothingIsWritten)
{
    if (!toolBuilt(QStringLiteral("fd-record")))
        GTEST_SKIP() << "fd-record not built";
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

    const ToolRun usage = runTool(QStringLiteral("fd-record"), {QStringLiteral("--script"), scriptFile,
                                                                QStringLiteral("-o"), dir.filePath("out.avi")});
    EXPECT_EQ(usage.exit, 2);
    EXPECT_TRUE(usage.err.startsWith(QStringLiteral("fd-record: "))) << usage.err.toStdString();
}
