/*
 * Checks live recording by writing files into a temporary folder and reading them back once stop()
 * has returned. A recorder gets its picture from a callback and its sound from an AudioEngine, and
 * tick() drives it between start() and stop(). Two tests put a variable in place of the clock, so
 * that seconds of recording pass at once and times can be compared exactly. Two PanelRecording
 * tests run a whole simulator and search window grabs for the red mark of a running recording; a
 * third only checks file names.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "MediaProbe.h"
#include "ModalCatcher.h"
#include "TestSimulator.h"
#include "app/PanelRecording.h"
#include "console/frmCtl.h"
#include "panel/Form1.h"
#include "record/LiveRecorder.h"
#include "sound/AudioEngine.h"

namespace {

// A 440 Hz sine of half amplitude, interleaved stereo with the same value left and right. The
// buffer holds two floats per frame, so half a second at kSampleRate is kSampleRate / 2 frames but
// kSampleRate floats.
PcmPtr tone(int frames)
{
    auto pcm = std::make_shared<PcmBuffer>();
    pcm->samples.resize(std::size_t(frames) * 2);
    for (int i = 0; i < frames; ++i)
        pcm->samples[std::size_t(i) * 2] = pcm->samples[std::size_t(i) * 2 + 1] =
            0.5f * std::sin(float(i) * 2.0f * 3.14159265f * 440.0f / AudioEngine::kSampleRate);
    return pcm;
}

// The limits leave room for smoothed edges, yet exclude orange: (255, 160, 0) fails on green.
bool isRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

int redPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += isRed(image.pixel(x, y));
    return n;
}

} // namespace

TEST(LiveRecorder, WritesWhatTheWindowShowsAndWhatTheMixerPlays)
{
    QTemporaryDir dir;
    QImage shown(64, 48, QImage::Format_RGB32);
    shown.fill(QColor(0x20, 0x50, 0xff));
    AudioEngine mixer;
    // The picture callback holds a reference, so the image must be declared before the recorder
    // and outlive it.
    LiveRecorder recorder([&shown] { return shown; }, mixer);
    const QString path = dir.filePath(QStringLiteral("live.webm"));
    ASSERT_TRUE(recorder.start(path)) << recorder.errorString().toStdString();
    EXPECT_TRUE(recorder.isRecording());
    // Played only after start(), because the recorder takes the sound as it is mixed: render() has
    // to run while the recording is on.
    mixer.play(0, tone(AudioEngine::kSampleRate / 2));
    std::vector<float> sink(std::size_t(AudioEngine::kBufferFrames) * 2);
    for (int i = 0; i < 50; ++i)
        mixer.render(sink.data(), AudioEngine::kBufferFrames);
    recorder.tick();
    ASSERT_TRUE(recorder.stop()) << recorder.errorString().toStdString();
    EXPECT_FALSE(recorder.isRecording());

    const Probe p = probe(path);
    ASSERT_TRUE(p.opened);
    EXPECT_EQ(p.width, 64);
    EXPECT_EQ(p.height, 48);
    EXPECT_GE(p.videoFrames, 1);
    ASSERT_TRUE(p.audio);
    const Decoded d = decodeAll(path);
    ASSERT_FALSE(d.peakPerTenth.empty());
    // Half the tone's peak of 0.5 would be 0.25; 0.2 leaves room for a lossy codec and still rules
    // out silence. Index 1 is the sound from 0.1 s to 0.2 s.
    EXPECT_GT(d.peakPerTenth[1], 0.2f);
}

TEST(LiveRecorder, RefusesAnUnknownKindOfFile)
{
    AudioEngine mixer;
    LiveRecorder recorder([] { return QImage(8, 8, QImage::Format_RGB32); }, mixer);
    // The kind is judged by the extension. A refused start() must leave the recorder idle and with
    // a message to show.
    EXPECT_FALSE(recorder.start(QStringLiteral("/tmp/clip.avi")));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.errorString().isEmpty());
}

TEST(PanelRecording, TheConsoleShowsARedDotWhileThePanelIsRecordedAndThePanelNever)
{
    QTemporaryDir dir;
    auto sim = startTestSimulator(dir.path());
    Form1& panel = sim->panel();
    frmCtl& console = sim->console();
    panel.setZoom(2);
    // The recording object is found as a child of the panel, so the test depends on that
    // parentage.
    auto* recording = panel.findChild<PanelRecording*>();
    ASSERT_NE(recording, nullptr);
    // The console may have red of its own, so the dot is measured as an increase over this count.
    const int redBefore = redPixels(console.grab().toImage());

    // Started on the recorder itself rather than through a dialog; the panel and the console must
    // notice it all the same.
    ASSERT_TRUE(recording->recorder().start(dir.filePath(QStringLiteral("panel.webm"))));
    EXPECT_TRUE(panel.recording());
    const QImage during = console.grab().toImage();
    EXPECT_GE(redPixels(during), redBefore + 20);
    EXPECT_TRUE(isRed(during.pixel(348, 30)));
    // The panel is what gets filmed, so a mark drawn on it would end up in the video.
    EXPECT_EQ(redPixels(panel.grab().toImage()), 0);

    recording->stop();
    EXPECT_FALSE(panel.recording());
    EXPECT_FALSE(isRed(console.grab().toImage().pixel(348, 30)));
    // The panel at its own size, whatever its zoom (and its border repeated once, as
    // 4:2:0 wants an even width).
    const Probe p = probe(dir.filePath(QStringLiteral("panel.webm")));
    EXPECT_GE(p.videoFrames, 1);
    EXPECT_EQ(p.width, Form1::kWidth + 1);
    EXPECT_EQ(p.height, Form1::kHeight);
}

// A sound after a long silence (the output stopped meanwhile) is where the clock
// stood when it was mixed, to the frame, and the sound track lasts as the video.
TEST(LiveRecorder, SoundAfterASilenceStaysInTimeWithThePicture)
{
    QTemporaryDir dir;
    QImage shown(64, 48, QImage::Format_RGB32);
    shown.fill(Qt::black);
    AudioEngine mixer;
    LiveRecorder recorder([&shown] { return shown; }, mixer);
    // Starts away from zero, so a recorder that took the clock's value for the time since start()
    // would place everything 5 s late.
    std::int64_t nowUs = 5'000'000;
    recorder.setClock([&nowUs] { return nowUs; });
    const QString path = dir.filePath(QStringLiteral("sync.webm"));
    ASSERT_TRUE(recorder.start(path)) << recorder.errorString().toStdString();
    // 17 s with nothing mixed, a frame every 1/30 s.
    auto frames = [&](std::int64_t untilMs) {
        // Steps are 33,333 us, a little under 1/30 s. To reach 17 s takes 511 of them, since 510
        // end at 16.99983 s, so the loop stops at 17.033163 s.
        while (nowUs < 5'000'000 + untilMs * 1000) {
            nowUs += 1'000'000 / 30;
            recorder.tick();
        }
    };
    frames(17'000);
    // Takes back that overshoot, so the first buffer is mixed at exactly 17 s after start(), the
    // value the onset is compared with below.
    nowUs = 5'000'000 + 17'000'000;
    mixer.play(0, tone(AudioEngine::kSampleRate / 2));
    std::vector<float> sink(std::size_t(AudioEngine::kBufferFrames) * 2);
    for (int i = 0; i < 100; ++i) {   // 1 s of buffers, each mixed as its time comes
        mixer.render(sink.data(), AudioEngine::kBufferFrames);
        nowUs += 10'000;
        // A picture about every 30 ms while a buffer comes every 10 ms, so sound and pictures
        // arrive interleaved as in a live run.
        if (i % 3 == 0)
            recorder.tick();
    }
    frames(20'000);
    ASSERT_TRUE(recorder.stop()) << recorder.errorString().toStdString();

    const Decoded d = decodeAll(path);
    // The sine first peaks a quarter period in, about 0.57 ms, so 0.1 is passed almost at once,
    // while faint codec noise before the tone stays below it.
    const auto loud = std::find_if(d.peakPerMs.begin(), d.peakPerMs.end(), [](float v) { return v > 0.1f; });
    ASSERT_NE(loud, d.peakPerMs.end());
    EXPECT_NEAR(double(loud - d.peakPerMs.begin()), 17'000.0, 1000.0 / 30);
    // One entry per millisecond of sound against the pictures at 30 fps: 600 pictures would ask
    // for 20,000 entries, give or take one picture's 33.3 ms.
    EXPECT_NEAR(double(d.peakPerMs.size()), double(d.frames.size()) * 1000 / 30, 1000.0 / 30);
}

TEST(PanelRecording, ABareNameTakesTheKindOfFileChosenInTheDialog)
{
    // Typed name, chosen filter, resulting name. An empty filter falls back to WebM, and ".v2" is
    // no known extension, so it stays part of the name and ".webm" follows it.
    const std::vector<std::tuple<const char*, const char*, const char*>> cases{
        {"/v/take", "MP4 動画 (*.mp4)", "/v/take.mp4"},
        {"/v/take", "GIF アニメーション (*.gif)", "/v/take.gif"},
        {"/v/take", "アニメーション PNG (*.png)", "/v/take.png"},
        {"/v/take", "", "/v/take.webm"},
        {"/v/take.v2", "WebM 動画 (*.webm)", "/v/take.v2.webm"},
        {"/v/take.mp4", "WebM 動画 (*.webm)", "/v/take.mp4"},   // a name of ours stays
    };
    for (const auto& [name, filter, expected] : cases)
        EXPECT_EQ(PanelRecording::withExtension(QString::fromUtf8(name), QString::fromUtf8(filter)),
                  QString::fromUtf8(expected)) << name << " " << filter;
}

// The announcements heard become the cues of a SubRip file beside the video, from
// the frame one is first heard to the first it is not; a pause between the lines
// of one announcement keeps it one cue, the next announcement cuts it off, and the
// end of the video ends the last.
TEST(LiveRecorder, WritesTheAnnouncementsHeardAsSubtitlesBesideTheVideo)
{
    QTemporaryDir dir;
    QImage shown(64, 48, QImage::Format_RGB32);
    shown.fill(Qt::black);
    AudioEngine mixer;
    LiveRecorder recorder([&shown] { return shown; }, mixer);
    std::int64_t nowUs = 1'000'000;
    recorder.setClock([&nowUs] { return nowUs; });
    // Stands in for the announcer, keyed to the recorder's own elapsed time. The silence from 2500
    // to 2800 ms lies between two stretches of the same text and must not split the cue. All the
    // switching times fall on pictures at 30 fps (3500 ms is picture 105), so the expected cue
    // times need no rounding.
    recorder.setSpoken([&recorder]() -> std::optional<QString> {
        const std::int64_t ms = recorder.elapsedMs();
        if ((ms >= 1000 && ms < 2500) || (ms >= 2800 && ms < 3500))
            return QStringLiteral("次は、市役所前です。");
        if (ms >= 3500 && ms < 4000)
            return QStringLiteral("この先、揺れます。\r\nご注意ください。");
        if (ms >= 5500)
            return QStringLiteral("終点です & <お忘れ物>");
        return std::nullopt;
    });
    const QString path = dir.filePath(QStringLiteral("take.webm"));
    ASSERT_TRUE(recorder.start(path)) << recorder.errorString().toStdString();
    // 600 ticks of 10 ms for 181 pictures: tick() may be called more often than a picture is due.
    while (recorder.elapsedMs() < 6000) {
        nowUs += 10'000;
        recorder.tick();
    }
    ASSERT_TRUE(recorder.stop()) << recorder.errorString().toStdString();

    EXPECT_EQ(LiveRecorder::subtitlesFor(path), dir.filePath(QStringLiteral("take.srt")));
    QFile srt(dir.filePath(QStringLiteral("take.srt")));
    // The comparison covers the whole file: numbering from 1, CR LF inside an announcement turned
    // into LF, "&" and "<" left unescaped.
    ASSERT_TRUE(srt.open(QIODevice::ReadOnly));
    // 181 frames at 30 fps: the video lasts 6.033 s.
    EXPECT_EQ(srt.readAll().toStdString(),
              QStringLiteral("1\n00:00:01,000 --> 00:00:03,500\n次は、市役所前です。\n\n"
                             "2\n00:00:03,500 --> 00:00:04,000\nこの先、揺れます。\nご注意ください。\n\n"
                             "3\n00:00:05,500 --> 00:00:06,033\n終点です & <お忘れ物>\n\n")
                  .toUtf8()
                  .toStdString());
}

TEST(PanelRecording, TheDotShowsTheTimeRecordedAndTheExitQuestionTheRecording)
{
    QTemporaryDir dir;
    bool quit = false;
    auto sim = startTestSimulator(dir.path(), nullptr, {}, [&quit] { quit = true; });
    frmCtl& console = sim->console();
    auto* recording = sim->panel().findChild<PanelRecording*>();
    ASSERT_NE(recording, nullptr);
    // The strip under the dot, right of the backlight and scroll frames.
    const QRect strip(344, 37, 9, 60);
    // Counts reddish pixels with looser limits than isRed(), as small smoothed digits hardly reach
    // full red.
    auto lit = [&console, &strip] {
        const QImage image = console.grab().toImage();
        int n = 0;
        for (int y = strip.top(); y <= strip.bottom(); ++y)
            for (int x = strip.left(); x <= strip.right(); ++x)
                n += qRed(image.pixel(x, y)) > 150 && qGreen(image.pixel(x, y)) < 150;
        return n;
    };
    EXPECT_EQ(lit(), 0);
    ASSERT_TRUE(recording->recorder().start(dir.filePath(QStringLiteral("panel.webm"))));
    const QImage atStart = console.grab().toImage().copy(strip);
    EXPECT_GT(lit(), 10);   // "0:00"
    // 754 s is 12 min 34 s. The grab only has to differ from the one at the start; the digits
    // themselves are not read.
    console.setRecordingElapsed(754'000);
    EXPECT_NE(console.grab().toImage().copy(strip), atStart);   // "12:34"
    {
        // Must exist before close(), which brings up the question. Its scope ends before the next
        // catcher is made.
        ModalCatcher no(QStringLiteral("いいえ(&N)"));
        console.close();
        ASSERT_EQ(no.seen().size(), 1u);
        EXPECT_EQ(no.seen()[0].text, QStringLiteral("録画中です。録画を終えて保存し、トルマリオを終了しますか？"));
    }
    // Answering no must leave the recording running, not just the program open.
    EXPECT_TRUE(recording->recorder().isRecording());
    recording->stop();
    EXPECT_EQ(lit(), 0);
    {
        ModalCatcher no(QStringLiteral("いいえ(&N)"));
        console.close();
        ASSERT_EQ(no.seen().size(), 1u);
        EXPECT_EQ(no.seen()[0].text, QStringLiteral("トルマリオを終了しますか？"));
    }
    EXPECT_FALSE(quit);
}
