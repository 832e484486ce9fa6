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

// Drives speech synthesis into an AudioEngine that the tests mix by hand: soundtest::render moves
// playback on by a number of frames, while soundtest::waitUntil lets the background synthesis and
// its signals come in. The fixture makes a fresh temporary folder, audio engine and speech engine
// for each test, so a text is cached only after the same test has spoken or prepared it. The tests
// outside the fixture need no speech program: they cover its absence, the loading of voice
// settings and the adjusting dialog.
class OpenJTalkEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // create returns null when something it needs is missing. A skip in SetUp keeps the test
        // body from running, so the tests use speech unchecked.
        speech = OpenJTalkEngine::create(engine, dir.path(), u"FD-630"_s, folders());
        if (!speech)
            GTEST_SKIP() << "open_jtalk, its dictionary or an HTS voice is not installed: speech tests skipped";
    }

    int started = 0;
    int failed = 0;
    // Has to be called before the first speak: a cached text sends speechStarted from inside
    // speak, and a later connection would miss it.
    void count()
    {
        QObject::connect(speech.get(), &OpenJTalkEngine::speechStarted, [this] { ++started; });
        QObject::connect(speech.get(), &OpenJTalkEngine::speechFailed, [this] { ++failed; });
    }

    // Both folders lie under the temporary one, so no sound cached by an earlier run can start at
    // once where a test expects synthesis.
    OpenJTalkEngine::Folders folders() const { return {dir.filePath(u"run"_s), dir.filePath(u"cache"_s)}; }

    // The order matters on destruction: speech goes first, while the engine it plays on and the
    // folders it works in still exist.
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
    // Counting failures too ends the wait as soon as synthesis fails, instead of after the full 20
    // seconds.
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

    // A text this test has not spoken yet, so it is not cached and stop meets it during synthesis.
    speech->speak(u"止められる放送です。"_s);
    speech->stop();
    soundtest::waitUntil([] { return false; }, 1500);
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(engine.isPlaying(AudioEngine::kSpeechVoice));
}

TEST_F(OpenJTalkEngineTest, LongTextsAreSpokenWholeLineAfterLine)
{
    qint64 frames = 0;
    QObject::connect(speech.get(), &OpenJTalkEngine::speechComplete, [&](qint64 f) { frames = f; });
    const QString sentence = u"次は、市役所前です。"_s;
    speech->speak(sentence);
    ASSERT_TRUE(soundtest::waitUntil([&] { return frames > 0; }, 20000));
    const qint64 one = frames;

    // Over two lines, and over the 1 KB that open_jtalk takes in one line (40 × 30 bytes).
    QString longText;
    for (int i = 0; i < 40; ++i)
        longText += sentence;
    for (const QString& text : {sentence + u"\r\n"_s + sentence, longText}) {
        frames = 0;
        qint64 first = 0;
        // The slot writes to a variable of this round, so it is disconnected before the round
        // ends; left connected, it would write to a dead variable.
        const auto c = QObject::connect(speech.get(), &OpenJTalkEngine::speechStarted, [&](qint64 f) { first = f; });
        speech->speak(text);
        ASSERT_TRUE(soundtest::waitUntil([&] { return frames > 0; }, 60000));
        QObject::disconnect(c);
        const qint64 sentences = text == longText ? 40 : 2;
        // Four fifths of the summed length leaves room for pauses that differ: two sentences must
        // exceed 1.6 times one, which a single spoken sentence does not reach, and forty must
        // exceed 32 times one.
        EXPECT_GT(frames, one * sentences * 8 / 10) << "every sentence is spoken";
        EXPECT_LT(first, frames) << "speech starts before the last line is ready";
        // Nothing of this text has been mixed yet, so this leaves its last tenth of a second on
        // the voice. With a line missing the voice would have ended earlier. The fifth of a second
        // rendered next runs past the end.
        soundtest::render(engine, int(frames - AudioEngine::kSampleRate / 10));
        EXPECT_TRUE(engine.isPlaying(AudioEngine::kSpeechVoice)) << "the lines follow one another on the voice";
        soundtest::render(engine, AudioEngine::kSampleRate / 5);
        EXPECT_FALSE(engine.isPlaying(AudioEngine::kSpeechVoice));
    }
}

TEST_F(OpenJTalkEngineTest, TheEndIsToldOnceTheVoiceHasPlayedTheLastLineOut)
{
    std::vector<bool> ends;
    speech->setOnEnded([&](bool spoken) { ends.push_back(spoken); });
    qint64 complete = 0;
    QObject::connect(speech.get(), &OpenJTalkEngine::speechComplete, [&](qint64 f) { complete = f; });
    // The first line is played out while the second is still being synthesised: the voice
    // runs dry in between, which is no end.
    qint64 heard = 0;
    // The slot runs inside the signal, while the second line is still to come, and mixes one
    // buffer more than the first line holds. That extra buffer is silence, so heard counts the
    // first line alone.
    const auto early = QObject::connect(speech.get(), &OpenJTalkEngine::speechStarted, [&](qint64 first) {
        soundtest::render(engine, int(first) + AudioEngine::kBufferFrames);
        heard = first;
    });
    speech->speak(u"一行目の放送です。\n二行目の放送です。"_s);
    ASSERT_TRUE(soundtest::waitUntil([&] { return complete > 0; }, 60000));
    QObject::disconnect(early);
    // The end is told through the event loop, so posted events are delivered before each check; an
    // early call would otherwise go unseen.
    soundtest::deliverPosted();
    EXPECT_TRUE(ends.empty()) << "told while the second line was still to come";
    ASSERT_TRUE(engine.isPlaying(AudioEngine::kSpeechVoice));
    // With complete = 90000 and heard = 40000, 50000 frames are left. All but one buffer of them
    // are mixed here, and the two buffers mixed after the check pass the end.
    soundtest::render(engine, int(complete - heard) - AudioEngine::kBufferFrames);
    soundtest::deliverPosted();
    EXPECT_TRUE(ends.empty()) << "told before the last samples were mixed";
    soundtest::render(engine, 2 * AudioEngine::kBufferFrames);
    soundtest::deliverPosted();
    EXPECT_EQ(ends, std::vector<bool>{true});

    // Cut off by a stop or by the next text: no end is told for it, the next one's is.
    ends.clear();
    complete = 0;
    speech->speak(u"止められる放送です。"_s);
    speech->stop();
    speech->speak(u"一行目の放送です。"_s);   // cached: on the voice at once
    speech->speak(u"次の放送です。"_s);
    ASSERT_TRUE(soundtest::waitUntil([&] { return complete > 0; }, 20000));
    soundtest::deliverPosted();
    EXPECT_TRUE(ends.empty());
    soundtest::render(engine, int(complete) + AudioEngine::kBufferFrames);
    ASSERT_TRUE(soundtest::waitUntil([&] { return !ends.empty(); }, 5000));
    EXPECT_EQ(ends, std::vector<bool>{true});

    // A text that cannot be synthesised ends unspoken.
    ends.clear();
    VoiceSettings broken = speech->voiceSettings();
    broken.voiceFile = dir.filePath(u"none.htsvoice"_s);
    speech->speakWith(u"声のない放送です。"_s, broken);
    ASSERT_TRUE(soundtest::waitUntil([&] { return !ends.empty(); }, 20000));
    EXPECT_EQ(ends, std::vector<bool>{false});
}

TEST_F(OpenJTalkEngineTest, PreparedAnnouncementsStartTheMomentTheyAreSpoken)
{
    count();
    const QStringList route{u"このバスは、車庫前行きです。整理券をお取りください。"_s, u"次は、本町二丁目です。"_s};
    speech->prepare(route);
    // The preparing runs at the lowest priority: on a busy machine it takes its time.
    ASSERT_TRUE(soundtest::waitUntil([&] { return speech->prefetchIdle(); }, 120000));
    for (const QString& text : route) {
        speech->speak(text);
        // No event loop ran: the first sample is on the voice as speak returns.
        EXPECT_TRUE(engine.isPlaying(AudioEngine::kSpeechVoice)) << text.toStdString();
    }
    EXPECT_EQ(started, 2);

    // Another voice is another sound: not ready until synthesised.
    VoiceSettings faster = speech->voiceSettings();
    faster.speed = 1.5;
    // These words were prepared at another speed. That sound must not be used, and the
    // announcement still playing from the loop is cut off at once.
    speech->speakWith(route[1], faster);
    EXPECT_FALSE(engine.isPlaying(AudioEngine::kSpeechVoice));
    ASSERT_TRUE(soundtest::waitUntil([&] { return started == 3; }, 20000));

    // A new route cancels what the last one still had to do.
    QStringList many;
    // Thirty different texts, so none is cached yet. The empty route drops them: idle has to come
    // within 5 seconds, where two texts were given 120 above.
    for (int i = 0; i < 30; ++i)
        many << u"次は、停留所%1番です。"_s.arg(i);
    speech->prepare(many);
    speech->prepare({});
    ASSERT_TRUE(soundtest::waitUntil([&] { return speech->prefetchIdle(); }, 5000));
    speech->stop();
}

TEST_F(OpenJTalkEngineTest, SynthesisNowGivesTheWholeTextAtOnce)
{
    const PcmPtr one = speech->synthesise(u"次は、市役所前です。"_s, speech->voiceSettings());
    ASSERT_TRUE(one);
    const PcmPtr two = speech->synthesise(u"次は、市役所前です。次は、市役所前です。"_s, speech->voiceSettings());
    ASSERT_TRUE(two);
    EXPECT_GT(two->frames(), one->frames() * 18 / 10);
    EXPECT_FALSE(engine.isPlaying(AudioEngine::kSpeechVoice)) << "nothing is played";
}

TEST_F(OpenJTalkEngineTest, TemporaryFilesStayInTheEnginesOwnFolder)
{
    count();
    const QString folder = speech->runtimeFolder();
    EXPECT_TRUE(folder.startsWith(dir.filePath(u"run/FD-630/speech-"_s))) << folder.toStdString();
    speech->speak(u"次は、市役所前です。"_s);
    ASSERT_TRUE(soundtest::waitUntil([&] { return started + failed > 0; }, 20000));
    EXPECT_TRUE(QDir(folder).isEmpty()) << "each WAV goes to the cache once read";
    EXPECT_FALSE(QDir(dir.filePath(u"cache"_s)).isEmpty());
    speech.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(OpenJTalkEngineTest, CommandLineCarriesTheVoiceValues)
{
    VoiceSettings v = speech->voiceSettings();
    v.speed = 1.25;
    v.pitch = -2;
    v.volume = 3;
    // arguments only builds the list; nothing is run or written. Numbers take their shortest form,
    // so -2 has no decimals, and the order of the options is compared too.
    const QStringList args = speech->arguments(v, u"/tmp/out.wav"_s);
    EXPECT_EQ(args, (QStringList{u"-x"_s, OpenJTalkEngine::defaultDictionary(), u"-m"_s, v.voiceFile, u"-r"_s,
                                 u"1.25"_s, u"-fm"_s, u"-2"_s, u"-g"_s, u"3"_s, u"-ow"_s, u"/tmp/out.wav"_s}));
}

TEST_F(OpenJTalkEngineTest, AdjustmentIsRememberedInItsOwnFile)
{
    QString title;
    // adjust blocks in the dialog's own event loop, so the answer is queued first and runs once
    // the dialog is up. Queued after adjust, it would never get its turn and the test would hang.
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
    auto again = OpenJTalkEngine::create(engine, dir.path(), u"FD-630"_s, folders());
    ASSERT_TRUE(again);
    EXPECT_DOUBLE_EQ(again->voiceSettings().speed, 1.5);
    EXPECT_DOUBLE_EQ(again->voiceSettings().pitch, 2.0);
}

TEST(OpenJTalkEngine, UnavailableWithoutTheProgram)
{
    AudioEngine engine;
    // create looks for the program in PATH when it is called. The variable is put back before the
    // check, so that tests run later in this process find the real one.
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
        // The inner scope matters: QSettings writes its values out when destroyed, and load must
        // find them in the file.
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

    // Not numbers at all, as a hand-edited file may hold them: the defaults, never NaN.
    for (const char* bad : {"nan", "-nan", "inf", "-inf", "1e999"}) {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("[Voice]\nSpeed=") + bad + "\nPitch=" + bad + "\nVolume=" + bad + "\n");
        file.close();
        const VoiceSettings odd = VoiceSettings::load(ini, u"/v.htsvoice"_s);
        EXPECT_DOUBLE_EQ(odd.speed, 1.0) << bad;
        EXPECT_DOUBLE_EQ(odd.pitch, 0.0) << bad;
        EXPECT_DOUBLE_EQ(odd.volume, 0.0) << bad;
    }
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
