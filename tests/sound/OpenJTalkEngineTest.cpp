// Speech through the real open_jtalk; skipped with a message where it is not installed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "SoundTestSupport.h"
#include "sound/OpenJTalkEngine.h"
#include "sound/VoiceAdjustDialog.h"

using namespace Qt::StringLiterals;

namespace {

class OpenJTalkEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        speech = OpenJTalkEngine::create(engine, dir.path(), u"FD-630"_s);
        if (!speech)
            GTEST_SKIP() << "open_jtalk, its dictionary or an HTS voice is not installed: speech tests skipped";
    }

    int started = 0;
    int failed = 0;
    void count()
    {
        QObject::connect(speech.get(), &OpenJTalkEngine::speechStarted, [this] { ++started; });
        QObject::connect(speech.get(), &OpenJTalkEngine::speechFailed, [this] { ++failed; });
    }

    QTemporaryDir dir;
    AudioEngine engine;
    std::unique_ptr<OpenJTalkEngine> speech;
};

} // namespace

TEST_F(OpenJTalkEngineTest, SpeaksJapaneseOnTheSpeechVoice)
{
    count();
    speech->speak(u"次は、市役所前です。"_s);
    EXPECT_FALSE(engine.isPlaying(AudioEngine::kSpeechVoice)) << "synthesis runs in the background";
    ASSERT_TRUE(soundtest::waitUntil([&] { return started + failed > 0; }, 20000));
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(engine.isPlaying(AudioEngine::kSpeechVoice));
    // About a second of speech: it is still playing after half a second is mixed.
    soundtest::render(engine, AudioEngine::kSampleRate / 2);
    EXPECT_TRUE(engine.isPlaying(AudioEngine::kSpeechVoice));
    EXPECT_FALSE(speech->query());
    speech->stop();
    EXPECT_FALSE(engine.isPlaying(AudioEngine::kSpeechVoice));
}

TEST_F(OpenJTalkEngineTest, NewSpeakOrStopCancelsTheSynthesisInProgress)
{
    count();
    speech->speak(u"一番目の放送です。"_s);
    speech->speak(u"二番目の放送です。"_s);
    ASSERT_TRUE(soundtest::waitUntil([&] { return started + failed > 0; }, 20000));
    soundtest::waitUntil([] { return false; }, 300);  // a cancelled one would have come by now
    EXPECT_EQ(started, 1);

    speech->speak(u"止められる放送です。"_s);
    speech->stop();
    soundtest::waitUntil([] { return false; }, 1500);
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(engine.isPlaying(AudioEngine::kSpeechVoice));
}

TEST_F(OpenJTalkEngineTest, TextOverSeveralLinesIsSpokenWhole)
{
    qint64 frames = 0;
    QObject::connect(speech.get(), &OpenJTalkEngine::speechStarted, [&](qint64 f) { frames = f; });
    speech->speak(u"次は市役所前です。"_s);
    ASSERT_TRUE(soundtest::waitUntil([&] { return frames > 0; }, 20000));
    const qint64 oneLine = frames;
    frames = 0;
    speech->speak(u"次は市役所前です。\r\n次は市役所前です。"_s);
    ASSERT_TRUE(soundtest::waitUntil([&] { return frames > 0; }, 20000));
    EXPECT_GT(frames, oneLine * 3 / 2);
}

TEST_F(OpenJTalkEngineTest, CommandLineCarriesTheVoiceValues)
{
    VoiceSettings v = speech->voiceSettings();
    v.speed = 1.25;
    v.pitch = -2;
    v.volume = 3;
    const QStringList args = speech->arguments(v, u"/tmp/out.wav"_s);
    EXPECT_EQ(args, (QStringList{u"-x"_s, OpenJTalkEngine::defaultDictionary(), u"-m"_s, v.voiceFile, u"-r"_s,
                                 u"1.25"_s, u"-fm"_s, u"-2"_s, u"-g"_s, u"3"_s, u"-ow"_s, u"/tmp/out.wav"_s}));
}

TEST_F(OpenJTalkEngineTest, AdjustmentIsRememberedInItsOwnFile)
{
    QString title;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<VoiceAdjustDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        title = dialog->windowTitle();
        dialog->speedBox()->setValue(1.5);
        dialog->pitchBox()->setValue(2.0);
        dialog->accept();
    });
    speech->adjust(nullptr, u"音声の調節"_s);
    EXPECT_EQ(title, u"音声の調節"_s);
    EXPECT_DOUBLE_EQ(speech->voiceSettings().speed, 1.5);
    EXPECT_EQ(speech->settingsFile(), dir.filePath(u"FD-630.voice.ini"_s));
    QSettings ini(speech->settingsFile(), QSettings::IniFormat);
    EXPECT_DOUBLE_EQ(ini.value(u"Voice/Speed"_s).toDouble(), 1.5);

    // Cancel keeps what was there.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<VoiceAdjustDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->speedBox()->setValue(0.7);
        dialog->reject();
    });
    speech->adjust(nullptr, u"音声の調節"_s);
    EXPECT_DOUBLE_EQ(speech->voiceSettings().speed, 1.5);

    // A new engine starts from the remembered values.
    auto again = OpenJTalkEngine::create(engine, dir.path(), u"FD-630"_s);
    ASSERT_TRUE(again);
    EXPECT_DOUBLE_EQ(again->voiceSettings().speed, 1.5);
    EXPECT_DOUBLE_EQ(again->voiceSettings().pitch, 2.0);
}

TEST(OpenJTalkEngine, UnavailableWithoutTheProgram)
{
    AudioEngine engine;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    auto speech = OpenJTalkEngine::create(engine, QString(), u"FD-630"_s);
    qputenv("PATH", path);
    EXPECT_FALSE(speech);
}

TEST(VoiceSettings, ValuesOutsideTheRangesFallBackIntoThem)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(u"x.voice.ini"_s);
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(u"Voice/Speed"_s, 9.0);
        s.setValue(u"Voice/Pitch"_s, u"abc"_s);
        s.setValue(u"Voice/Volume"_s, -99);
    }
    const VoiceSettings v = VoiceSettings::load(ini, u"/v.htsvoice"_s);
    EXPECT_EQ(v.voiceFile, u"/v.htsvoice"_s);
    EXPECT_DOUBLE_EQ(v.speed, 2.0);
    EXPECT_DOUBLE_EQ(v.pitch, 0.0);
    EXPECT_DOUBLE_EQ(v.volume, -20.0);
}

TEST(VoiceAdjustDialog, ShowsTheValuesAndTestsWithWhatIsSet)
{
    VoiceSettings start;
    start.voiceFile = u"/voices/a.htsvoice"_s;
    start.speed = 1.2;
    start.pitch = -1.5;
    start.volume = 4;
    VoiceAdjustDialog dialog(start);
    EXPECT_EQ(dialog.settings(), start);

    std::vector<VoiceSettings> tests;
    QObject::connect(&dialog, &VoiceAdjustDialog::testRequested, [&](const VoiceSettings& v) { tests.push_back(v); });
    dialog.speedBox()->setValue(0.8);
    dialog.testButton()->click();
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_DOUBLE_EQ(tests[0].speed, 0.8);
    EXPECT_DOUBLE_EQ(tests[0].pitch, -1.5);
    EXPECT_EQ(tests[0].voiceFile, start.voiceFile);

    // Limits of open_jtalk's ranges hold in the boxes.
    dialog.speedBox()->setValue(5.0);
    dialog.volumeBox()->setValue(-50.0);
    EXPECT_DOUBLE_EQ(dialog.settings().speed, 2.0);
    EXPECT_DOUBLE_EQ(dialog.settings().volume, -20.0);
}
