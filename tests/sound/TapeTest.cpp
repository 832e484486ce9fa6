// Stepping through a route's announcements with a speech engine that records its calls.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "SoundTestSupport.h"
#include "core/Cp932.h"
#include "sound/TapeCsvReader.h"
#include "sound/mdlM_Tape.h"
#include "sound/mdlSndAPI.h"

using namespace Qt::StringLiterals;

namespace {

// What the fake engine was asked to do. It lives in the fixture and not in the engine, so a test
// can still read it after the engine has been destroyed.
struct SpeechLog {
    QStringList calls;
    QStringList prepared;  // the last texts handed to prepare
    // The answer query() gives; a test sets it before stepping.
    bool queryAnswer = false;
    bool released = false;
};

// Notes each request in order and speaks nothing, so tests can compare whole call sequences. The
// log is held by reference and has to outlive the engine.
class FakeSpeech : public SpeechEngine {
public:
    explicit FakeSpeech(SpeechLog& log) : log_(log) {}
    // The destructor is the one place that sets this, so it proves that the engine was really
    // deleted.
    ~FakeSpeech() override { log_.released = true; }
    void stop() override { log_.calls << u"stop"_s; }
    void speak(const QString& text) override { log_.calls << u"speak "_s + text; }
    bool query() override
    {
        log_.calls << u"query"_s;
        return log_.queryAnswer;
    }
    void adjust(QWidget*, const QString& title) override { log_.calls << u"adjust "_s + title; }
    // Kept out of "calls" so that loading a route does not disturb the sequences compared there.
    // Each call replaces the previous list.
    void prepare(const QStringList& texts) override { log_.prepared = texts; }

private:
    SpeechLog& log_;
};

// Remembers the last state set. The flags are ints so that "never set" can be told from
// "disabled".
struct FakeView : TapeView {
    int frameEnabled = -1;  // -1: never set
    int buttonsEnabled = -1;
    QString caption;
    void setTapeFrameEnabled(bool enabled) override { frameEnabled = enabled; }
    void setTapeCaption(const QString& text) override { caption = text; }
    void setTapeButtonsEnabled(bool enabled) override { buttonsEnabled = enabled; }
};

// Wires a real mixer and sound API to a fake view and engine. Members are destroyed in reverse
// order, so "tape", which refers to nearly all the others, has to stay last.
class TapeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The trailing slash is needed because the route file's name is appended directly, as in
        // folder + "12" + "tp.csv".
        folder = dir.path() + u"/"_s;
        for (const char* name : {"always.wav", "flag1.wav", "flag2.wav", "flag3.wav"})
            ASSERT_TRUE(soundtest::writeLevelWav(dir.filePath(QString::fromLatin1(name)), kSoundFrames));
        sounds.alwaysFile = dir.filePath(u"always.wav"_s);
        sounds.flagFiles = {dir.filePath(u"flag1.wav"_s), dir.filePath(u"flag2.wav"_s), dir.filePath(u"flag3.wav"_s)};
        // Without waiting, the speak request comes inside the step call itself. Tests of the
        // waiting case switch this on.
        sounds.sync = false;
    }

    void writeRoute(const QString& route, const QString& text)
    {
        ASSERT_TRUE(soundtest::writeBytes(folder + route + u"tp.csv"_s, Cp932::encode(text)));
    }

    // The entries of a three-line route: texts 一, 二, 三 with the given flags.
    void writeThree(int step1 = 0, int sound1 = 0, int sound2 = 0, int sound3 = 0)
    {
        // The markers are filled in order: step and sound flag of the first entry, then the sound
        // flags of the second and third. The other step flags are fixed at 0 and 1.
        writeRoute(u"12"_s, u"一,%1,%2\r\n二,0,%3\r\n三,1,%4\r\n"_s.arg(step1).arg(sound1).arg(sound2).arg(sound3));
    }

    QStringList spoken() const
    {
        QStringList texts;
        // Takes the texts out of the log; 6 is the length of "speak ".
        for (const QString& call : speech.calls)
            if (call.startsWith(u"speak "_s))
                texts << call.mid(6);
        return texts;
    }

    void forward()
    {
        // Counted before the call, because done may run inside it. Zero afterwards means each
        // request was answered once: a missing answer leaves the count above zero, a double one
        // takes it below.
        ++doneCalls;
        tape.TapeForward([this] { --doneCalls; });
    }
    void rewind()
    {
        ++doneCalls;
        tape.TapeRewind([this] { --doneCalls; });
    }

    // The files are at the mixer's rate, so a sound ends after exactly this many rendered frames.
    static constexpr int kSoundFrames = 4800;
    QTemporaryDir dir;
    QString folder;
    TapeSoundSettings sounds;
    SpeechLog speech;
    FakeView view;
    AudioEngine engine;
    mdlSndAPI snd{u"FD-630"_s, engine};
    bool engineAvailable = true;
    int doneCalls = 0;  // requests whose done has not come yet
    // The settings come through a function, so a change to "sounds" counts for the next step
    // without a new TapeInit.
    mdlM_Tape tape{[this] { return sounds; }, snd, view,
                   [this]() -> std::unique_ptr<SpeechEngine> {
                       // Read when the engine is asked for, so a test has to clear it before
                       // TapeInit.
                       if (!engineAvailable)
                           return nullptr;
                       return std::make_unique<FakeSpeech>(speech);
                   }};
};

} // namespace

TEST_F(TapeTest, InitShowsWhetherSpeechWorks)
{
    tape.TapeInit();
    EXPECT_TRUE(tape.SpeechAvailable());
    EXPECT_EQ(view.caption, u"音合使用可"_s);
    EXPECT_EQ(view.frameEnabled, 1);
    EXPECT_EQ(view.buttonsEnabled, 0) << "the buttons wait for a route's announcements";
}

TEST_F(TapeTest, WithoutAnEngineTheFrameStaysDisabled)
{
    engineAvailable = false;
    tape.TapeInit();
    EXPECT_FALSE(tape.SpeechAvailable());
    EXPECT_EQ(view.caption, u"音合使用不可"_s);
    EXPECT_EQ(view.frameEnabled, 0);
    writeThree();
    tape.TapeLoad(folder, u"12"_s);
    EXPECT_EQ(tape.TapeCount(), 3);
    EXPECT_EQ(view.frameEnabled, 0) << "a good file does not enable the frame without speech";
    forward();
    // The index moves on and done still comes, although there is nothing to speak with.
    EXPECT_EQ(tape.TapeCurrent(), 1);
    EXPECT_EQ(doneCalls, 0);
    EXPECT_TRUE(speech.calls.isEmpty());
}

TEST_F(TapeTest, LoadEnablesAndFailuresDisableSilently)
{
    tape.TapeInit();
    writeThree();
    tape.TapeLoad(folder, u"12"_s);
    EXPECT_EQ(view.frameEnabled, 1);
    EXPECT_EQ(view.buttonsEnabled, 1);
    EXPECT_EQ(tape.TapeCount(), 3);
    // Entries count from 1, and 0 is the place before the first.
    EXPECT_EQ(tape.TapeCurrent(), 0);

    tape.TapeLoad(folder, u"7"_s);  // no such file
    EXPECT_EQ(view.frameEnabled, 0);
    // A missing file also clears the entries of the route loaded before it.
    EXPECT_EQ(tape.TapeCount(), 0);

    writeRoute(u"8"_s, u"一,1\r\n"_s);  // fields run out
    tape.TapeLoad(folder, u"8"_s);
    EXPECT_EQ(view.frameEnabled, 0);

    writeRoute(u"10"_s, u"一,0,0\r\n"_s.repeated(TapeCsvReader::kMaxLines + 1));  // too large
    tape.TapeLoad(folder, u"10"_s);
    EXPECT_EQ(view.frameEnabled, 0);
    // A file over the line limit leaves no entries, not even the first ones.
    EXPECT_EQ(tape.TapeCount(), 0);

    writeRoute(u"9"_s, u"一,0,0\r\n二,0,0\r\n"_s);  // fewer lines than the first route
    tape.TapeLoad(folder, u"9"_s);
    EXPECT_EQ(view.frameEnabled, 1);
    EXPECT_EQ(tape.TapeCount(), 2);
    // Three steps over two entries: the last one must neither move the index nor speak 三, left
    // from the first route.
    for (int i = 0; i < 3; ++i)
        forward();
    EXPECT_EQ(tape.TapeCurrent(), 2);
    EXPECT_EQ(spoken(), (QStringList{u"一"_s, u"二"_s}));
}

TEST_F(TapeTest, ForwardSpeaksEachEntryOnceThenStopsAtTheEnd)
{
    tape.TapeInit();
    writeThree();
    tape.TapeLoad(folder, u"12"_s);
    // The fourth step lies beyond the last entry and adds no calls, which is why the list below
    // has three groups of stop, speak and query.
    for (int i = 0; i < 4; ++i)
        forward();
    EXPECT_EQ(doneCalls, 0);
    EXPECT_EQ(tape.TapeCurrent(), 3);
    EXPECT_EQ(speech.calls, (QStringList{u"stop"_s, u"speak 一"_s, u"query"_s, u"stop"_s, u"speak 二"_s, u"query"_s,
                                         u"stop"_s, u"speak 三"_s, u"query"_s}));
    rewind();
    rewind();
    rewind();
    EXPECT_EQ(tape.TapeCurrent(), 1);
    // The first three texts come from stepping forward. Rewinding goes from 3 to 2 to 1, and the
    // third rewind stays at 1 in silence.
    EXPECT_EQ(spoken().mid(3), (QStringList{u"二"_s, u"一"_s}));
}

TEST_F(TapeTest, RewindRightAfterLoadSpeaksNothingButKeepsTheStepFlag)
{
    tape.TapeInit();
    // The sound flag is set so that the silence below comes from the position, not from a missing
    // flag.
    writeThree(/*step1=*/1, /*sound1=*/1);
    tape.TapeLoad(folder, u"12"_s);
    rewind();
    EXPECT_EQ(doneCalls, 0);
    EXPECT_EQ(tape.TapeCurrent(), 1);
    EXPECT_TRUE(speech.calls.isEmpty());
    EXPECT_FALSE(snd.isSlotPlaying(u"S2"_s));
    EXPECT_EQ(tape.TapeStepFlag(tape.TapeCurrent()), 1) << "the console still steps back";
}

TEST_F(TapeTest, QueryAnsweringTrueStopsAtOnce)
{
    speech.queryAnswer = true;
    tape.TapeInit();
    writeThree();
    tape.TapeLoad(folder, u"12"_s);
    forward();
    // The speak request still goes out; the true answer merely adds a stop after it.
    EXPECT_EQ(speech.calls, (QStringList{u"stop"_s, u"speak 一"_s, u"query"_s, u"stop"_s}));
}

TEST_F(TapeTest, FlagsOutsideTheTableReadZero)
{
    tape.TapeInit();
    writeThree(1, 2, 3, 1);
    tape.TapeLoad(folder, u"12"_s);
    struct Row { int index; int step; int sound; };
    // Index 0, one past the end and a negative index have to give 0 without touching the table.
    for (const Row& row : {Row{0, 0, 0}, Row{1, 1, 2}, Row{2, 0, 3}, Row{3, 1, 1}, Row{4, 0, 0}, Row{-1, 0, 0}}) {
        EXPECT_EQ(tape.TapeStepFlag(row.index), row.step) << row.index;
        EXPECT_EQ(tape.TapeSoundFlag(row.index), row.sound) << row.index;
    }
}

TEST_F(TapeTest, BeforeAnnouncementSoundChoice)
{
    struct Row {
        const char* name;
        bool always;
        int soundFlag;
        bool forwardStep;
        const char* slot;   // where a sound plays, nullptr for none
        // With a single file present, a playing slot proves that this very file was chosen and not
        // just that some sound started.
        int fileIndex;      // -1: the "always" file, 0..2 flag files; only this one exists
    };
    const Row rows[] = {
        {"forward by flag 2", false, 2, true, "S3", 1},
        {"forward always", true, 2, true, "S3", -1},
        {"forward always ignores a flag of 0", true, 0, true, "S3", -1},
        {"rewind ignores the always choice", true, 3, false, "S2", 2},
        {"rewind by flag 1", false, 1, false, "S2", 0},
        {"flag 4 plays nothing", false, 4, true, nullptr, 0},
        {"flag 0 plays nothing", false, 0, false, nullptr, 0},
    };
    tape.TapeInit();
    // Keeps the real paths, since "sounds" is overwritten for each row.
    const TapeSoundSettings all = sounds;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both entries get the same flag, because arg() replaces each %1. The flag thus holds
        // whichever way the first entry is reached.
        writeRoute(u"5"_s, u"一,0,%1\r\n二,0,%1\r\n"_s.arg(row.soundFlag));
        tape.TapeLoad(folder, u"5"_s);
        TapeSoundSettings only;
        only.alwaysSound = row.always;
        const QString missing = dir.filePath(u"missing.wav"_s);
        only.alwaysFile = row.fileIndex == -1 ? all.alwaysFile : missing;
        for (int i = 0; i < 3; ++i)
            only.flagFiles[std::size_t(i)] = row.fileIndex == i ? all.flagFiles[std::size_t(i)] : missing;
        only.sync = false;
        sounds = only;
        speech.calls.clear();
        if (row.forwardStep) {
            forward();
        } else {
            // Two steps forward reach entry 2, so that the rewind returns to entry 1 and speaks 一,
            // as the forward rows do. The sounds and calls of these steps are cleared first, or
            // they would be taken for the rewind's.
            forward();
            forward();
            snd.SndCloseAll();
            speech.calls.clear();
            rewind();
        }
        // Forward sounds use S3 and rewind sounds S2. A null slot makes both comparisons false, so
        // neither may play.
        EXPECT_EQ(snd.isSlotPlaying(u"S2"_s), row.slot && QByteArray(row.slot) == "S2");
        EXPECT_EQ(snd.isSlotPlaying(u"S3"_s), row.slot && QByteArray(row.slot) == "S3");
        EXPECT_EQ(spoken(), QStringList{u"一"_s}) << "the text is spoken with or without a sound";
        // Sounds are not played out here, so without this one would still be running in the next
        // row.
        snd.SndCloseAll();
    }
}

TEST_F(TapeTest, SynchronousSoundHoldsTheSpeechUntilItsEnd)
{
    tape.TapeInit();
    writeThree(0, 1);
    tape.TapeLoad(folder, u"12"_s);
    // Set after loading, and it still takes effect, since the settings are asked for at the step.
    sounds.sync = true;
    forward();
    EXPECT_TRUE(speech.calls.isEmpty());
    EXPECT_EQ(doneCalls, 1);
    // One frame short of the end, the text has to wait even when posted events are delivered.
    soundtest::render(engine, kSoundFrames - 1);
    soundtest::deliverPosted();
    EXPECT_TRUE(speech.calls.isEmpty());
    soundtest::render(engine, 1);
    // The mixer queues the end of the sound as an event, so the speech cannot start until events
    // are delivered.
    soundtest::deliverPosted();
    EXPECT_EQ(spoken(), QStringList{u"一"_s});
    EXPECT_EQ(doneCalls, 0) << "done comes after the speak request";
}

TEST_F(TapeTest, AsynchronousSoundPlaysOnWhileTheTextIsSpoken)
{
    tape.TapeInit();
    writeThree(0, 1);
    tape.TapeLoad(folder, u"12"_s);
    forward();
    EXPECT_EQ(spoken(), QStringList{u"一"_s});
    EXPECT_EQ(doneCalls, 0);
    // No frames have been rendered, so the sound is still at its start although the text was
    // already requested.
    EXPECT_TRUE(snd.isSlotPlaying(u"S3"_s));
}

TEST_F(TapeTest, StopAdjustAndRelease)
{
    tape.TapeInit();
    writeThree();
    tape.TapeLoad(folder, u"12"_s);
    forward();
    // Drops the calls of the step, so that the list below holds just the stop and the adjust.
    speech.calls.clear();
    tape.TapeStopSpeech();
    tape.TapeAdjust(nullptr);
    EXPECT_EQ(speech.calls, (QStringList{u"stop"_s, u"adjust 音声の調節"_s}));
    EXPECT_EQ(tape.TapeCurrent(), 1) << "neither moves the index";
    tape.TapeRelease();
    EXPECT_TRUE(speech.released);
    forward();  // no engine any more: nothing spoken, nothing breaks
    tape.TapeStopSpeech();
    // The step after the release still reports done; a caller waiting for it would otherwise hang.
    EXPECT_EQ(doneCalls, 0);
}

TEST_F(TapeTest, FailedLoadLeavesWhatItRead)
{
    // After a failed load the frame is disabled; once re-enabled the buttons act
    // on the entries read before the failure.
    tape.TapeInit();
    writeRoute(u"3"_s, u"一,1,0\r\n二,0\r\n"_s);
    tape.TapeLoad(folder, u"3"_s);
    EXPECT_EQ(view.frameEnabled, 0);
    // The table has the size of the line count, including the second entry whose fields ran out.
    EXPECT_EQ(tape.TapeCount(), 2);
    EXPECT_EQ(tape.TapeStepFlag(1), 1);
    forward();
    EXPECT_EQ(spoken(), QStringList{u"一"_s});
}

// A folder, a missing path and an empty path all count as no file.
TEST(FileExists, OnlyFilesCount)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"a.bmp"_s);
    ASSERT_TRUE(soundtest::writeBytes(file, "x"));
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(dir.path()));
    EXPECT_FALSE(FileExists(dir.filePath(u"b.bmp"_s)));
    EXPECT_FALSE(FileExists(QString()));
}

TEST_F(TapeTest, ReadingsOfTheFolderChangeOnlyWhatIsSpoken)
{
    tape.TapeInit();
    writeRoute(u"12"_s, u"次は、正門前ロータリーです。,1,0\r\n正門です。,0,0\r\n"_s);
    // The readings are UTF-8, while the route file beside them is code page 932. They have to be
    // in place before TapeLoad, which already prepares the texts with them.
    ASSERT_TRUE(soundtest::writeBytes(folder + u"readings.csv"_s,
                                      u"正門,せいもん\n正門前ロータリー,せいもんまえろーたりー\n"_s.toUtf8()));
    tape.TapeLoad(folder, u"12"_s);
    // The route's announcements are made ready as they will be spoken.
    EXPECT_EQ(speech.prepared, (QStringList{u"次は、せいもんまえろーたりーです。"_s, u"せいもんです。"_s}));
    forward();
    forward();
    // The spoken texts have to equal the prepared ones, or the speech made ready in advance would
    // not match the request.
    EXPECT_EQ(spoken(), (QStringList{u"次は、せいもんまえろーたりーです。"_s, u"せいもんです。"_s}));
    EXPECT_EQ(tape.TapeStepFlag(1), 1);

    // Another folder without readings speaks the texts as written.
    QTemporaryDir other;
    ASSERT_TRUE(soundtest::writeBytes(other.filePath(u"12tp.csv"_s), Cp932::encode(u"正門です。,0,0\r\n"_s)));
    tape.TapeLoad(other.path() + u"/"_s, u"12"_s);
    forward();
    // The readings of the first folder must not carry over, although the route number is the same.
    EXPECT_EQ(spoken().last(), u"正門です。"_s);
    // A route without announcements leaves nothing to prepare.
    tape.TapeLoad(other.path() + u"/"_s, u"99"_s);
    // The load before this one left a text here, so an empty list shows that prepare was called
    // again with nothing.
    EXPECT_TRUE(speech.prepared.isEmpty());
}
