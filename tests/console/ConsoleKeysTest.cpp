// The console's keys press its buttons, under the same rules as clicks.
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "../sound/SoundTestSupport.h"
#include "TestSimulator.h"
#include "app/Simulator.h"
#include "console/ConsoleKeys.h"
#include "console/InputGate.h"
#include "console/frmCtl.h"
#include "controls/digit/M_Degit.h"
#include "core/DataIo.h"
#include "core/Hy3File.h"
#include "panel/Form1.h"
#include "settings/SettingsStore.h"

namespace {

// Fixture around a whole simulator whose clock, speech and sound the test drives by hand.
// timer.fireAll() ends a pending lamp test, soundtest::deliverPosted() lets posted work run, and
// finishChime() plays a sound to its end. A check made before the matching call sees the console
// still waiting.
class ConsoleKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The raw pointer is taken before the move, because audio is null afterwards. It owns
        // nothing and is valid just as long as the engine's new owner keeps the engine.
        auto audio = std::make_unique<AudioEngine>();
        engine = audio.get();
        sim = startTestSimulator(dir.path(), &timer, [this] { return std::make_unique<SpeechLog>(spoken); }, {},
                                 std::move(audio));
        sim->settings().Text2[0] = dir.path();
        sim->settings().Text2[1] = dir.path();

        // The first fare grows by 10 per stop, so fare() tells which stop the panel shows: index 0
        // gives 100, index 2 gives 100 + 10 * 2 = 120.
        std::vector<StopRecord> stops(5);
        for (int i = 0; i < 5; ++i) {
            stops[std::size_t(i)].Chimei = QStringLiteral("停留所%1").arg(i + 1);
            stops[std::size_t(i)].Data[1] = std::int16_t(100 + 10 * i);
        }
        // The base name 7 is what ties this file to the route typed as R, 7. The tape file starts
        // with the same number, and its two rows are the texts that the announcement keys speak.
        QFile fares(dir.filePath(QStringLiteral("7.hy3")));
        ASSERT_TRUE(fares.open(QIODevice::WriteOnly));
        ASSERT_TRUE(Hy3File::write(fares, stops));
        QFile tape(dir.filePath(QStringLiteral("7tp.csv")));
        ASSERT_TRUE(tape.open(QIODevice::WriteOnly));
        tape.write("\"first\",0,0\r\n\"second\",0,0\r\n");
    }

    // A key typed by the user, delivered as the application delivers it (through its filters).
    void key(int k, QWidget* to = nullptr, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // With no target the console gets the key. Naming a child imitates a key typed while that
        // child has the focus.
        QWidget* target = to ? to : &console();
        QKeyEvent press(QEvent::KeyPress, k, m);
        QKeyEvent release(QEvent::KeyRelease, k, m);
        // sendEvent() returns after the event has been handled and does not take ownership, so the
        // events can live on the stack and a caller can check the effect at once.
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    }
    void keys(std::initializer_list<int> ks)
    {
        for (int k : ks)
            key(k);
    }
    // Enters route 7, section 1 and ends the lamp test, so that callers start at index 0 with fare
    // 100.
    void setRouteByKeys()
    {
        keys({Qt::Key_R, Qt::Key_7, Qt::Key_S, Qt::Key_1, Qt::Key_Return});
        timer.fireAll();
    }
    // Call this before the keys that are to sound. A step key then closes the input until
    // finishChime() has run.
    void useChime()
    {
        const QString chime = dir.filePath(QStringLiteral("chime.wav"));
        ASSERT_TRUE(soundtest::writeLevelWav(chime, kChimeFrames));
        sim->settings().txtSelectSound[7] = chime;
        sim->settings().Option2[0] = true;
        sim->settings().Option6[0] = true;
    }
    // Renders one buffer more than the chime holds, so that the engine passes the sound's end, and
    // then delivers what was posted for the console.
    void finishChime()
    {
        soundtest::render(*engine, kChimeFrames + AudioEngine::kBufferFrames);
        soundtest::deliverPosted();
        soundtest::deliverPosted();
    }

    frmCtl& console() { return sim->console(); }
    int index() { return sim->data().CurrentIndex; }
    // toInt() turns a blank digit into 0 as well, so this cannot tell a blank from a fare of 0.
    int fare() { return sim->panel().Degit[1]->Value().toInt(); }

    static constexpr int kChimeFrames = 4800;
    QTemporaryDir dir;
    FakeSequenceTimer timer;
    AudioEngine* engine = nullptr;
    std::vector<QString> spoken;
    // Declared last and so destroyed first: the simulator was given a pointer to timer and a
    // lambda that reaches spoken, and both must outlive it.
    std::unique_ptr<Simulator> sim;
};

} // namespace

TEST_F(ConsoleKeysTest, KeypadKeysSetTheRouteAndArrowsAndPagesStep)
{
    keys({Qt::Key_R, Qt::Key_7});
    EXPECT_EQ(console().Label2[0]->text(), QStringLiteral("7"));
    keys({Qt::Key_S, Qt::Key_1, Qt::Key_Return});
    ASSERT_EQ(timer.pending.size(), 1u);   // the lamp test
    timer.fireAll();
    EXPECT_EQ(sim->data().RouteText, QStringLiteral("7"));
    EXPECT_EQ(fare(), 100);

    // The rows build on each other. Each index is the place after that key, starting from 0: 1, 2,
    // 1, 0. Reordering them breaks the expected values.
    const struct {
        int key;
        int index;
    } steps[] = {{Qt::Key_Right, 1}, {Qt::Key_PageDown, 2}, {Qt::Key_Left, 1}, {Qt::Key_PageUp, 0}};
    for (const auto& s : steps) {
        key(s.key);
        EXPECT_EQ(index(), s.index) << s.key;
    }
    // The focus on a digit list does not keep the keys from the console.
    console().Frame1_DblClick(1);
    key(Qt::Key_PageDown, console().List2[0]);
    EXPECT_EQ(index(), 1);
    EXPECT_EQ(fare(), 110);
    // A click gives a scroll bar the focus; then it keeps the arrows, one step a press,
    // and the page keys still step. A click on a button takes the focus away again.
    console().activateWindow();
    // Qt reports a focus widget just for the active window, so the focus checks below have to wait
    // for the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&console()));
    QScrollBar* speed = console().HScroll1[0];
    QTest::mouseClick(speed, Qt::LeftButton, {}, QPoint(speed->width() / 4, speed->height() / 2));
    ASSERT_EQ(QApplication::focusWidget(), speed);
    // Read after the click, since a click on the track moves the bar itself.
    const int before = speed->value();
    key(Qt::Key_Left, QApplication::focusWidget());
    // Left raises the value because the bar has its maximum at the left end.
    EXPECT_EQ(speed->value(), before + 1);
    key(Qt::Key_Right, QApplication::focusWidget());
    EXPECT_EQ(speed->value(), before);
    EXPECT_EQ(index(), 1);
    key(Qt::Key_PageUp, QApplication::focusWidget());
    EXPECT_EQ(index(), 0);
    // The click steps to index 1 as well as moving the focus, so the Right key after it must
    // arrive at 2 and leave the speed alone.
    QTest::mouseClick(console().Command2[1], Qt::LeftButton);
    EXPECT_EQ(index(), 1);
    key(Qt::Key_Right, QApplication::focusWidget());
    EXPECT_EQ(index(), 2);
    EXPECT_EQ(speed->value(), before);
}

TEST_F(ConsoleKeysTest, DigitsNeedTheKeypadInFrontAndEnterResetsTheFrameInFront)
{
    console().Frame1_DblClick(1);   // the digit lists in front
    keys({Qt::Key_R, Qt::Key_7, Qt::Key_S, Qt::Key_1});
    EXPECT_EQ(console().Label2[0]->text(), QString());
    // Rows 0, 0, 0, 0, 7 spell route 00007 and rows 0, 0, 1 spell section 1. The leading zeros
    // stay in RouteText, yet the file found is 7.hy3.
    for (int i = 0; i < 5; ++i)
        console().List2[std::size_t(i)]->setCurrentRow(i == 4 ? 7 : 0);
    for (int i = 0; i < 3; ++i)
        console().List3[std::size_t(i)]->setCurrentRow(i == 2 ? 1 : 0);
    // Key_Enter is the numeric pad's key, while Key_Return is the main one. It arrives with
    // KeypadModifier, which must not count as a modifier in the way Ctrl and Alt do.
    key(Qt::Key_Enter, nullptr, Qt::KeypadModifier);
    timer.fireAll();
    EXPECT_EQ(sim->data().RouteText, QStringLiteral("00007"));
    EXPECT_EQ(fare(), 100);
}

TEST_F(ConsoleKeysTest, KeysAreDroppedDuringTheLampTestAndWhileTheDisplayIsCleared)
{
    keys({Qt::Key_R, Qt::Key_7, Qt::Key_S, Qt::Key_1, Qt::Key_Return});
    ASSERT_TRUE(console().inputClosed());
    keys({Qt::Key_Right, Qt::Key_R});
    // Ending the lamp test and delivering posted events gives a key that was merely held back its
    // chance to act. The checks after it therefore tell dropping from queueing.
    timer.fireAll();
    soundtest::deliverPosted();
    EXPECT_EQ(index(), 0);
    EXPECT_EQ(console().Label2[0]->text(), QStringLiteral("7"));

    console().Check1->click();
    keys({Qt::Key_Right, Qt::Key_Space});
    EXPECT_EQ(index(), 0);
    EXPECT_TRUE(spoken.empty());
    console().Check1->click();
    key(Qt::Key_Right);
    EXPECT_EQ(index(), 1);
}

// A running sound also closes the input, but here a key waits instead of being dropped. The first
// Right goes to index 1 and starts the chime; the second runs when the chime ends, goes to index 2
// and starts another. After that one the fare is 100 + 2 * 10 = 120.
TEST_F(ConsoleKeysTest, KeysDuringASynchronousSoundRunAfterIt)
{
    useChime();
    setRouteByKeys();
    key(Qt::Key_Right);
    ASSERT_TRUE(console().inputClosed());
    key(Qt::Key_Right);
    EXPECT_EQ(index(), 1);
    finishChime();
    EXPECT_EQ(index(), 2);
    finishChime();
    EXPECT_EQ(fare(), 120);
}

TEST_F(ConsoleKeysTest, AnnouncementKeysSpeakStepBackAndStop)
{
    setRouteByKeys();
    // Whatever setting the route may have logged must not count among the announcements compared
    // below.
    spoken.clear();
    keys({Qt::Key_Space, Qt::Key_Space});
    soundtest::deliverPosted();
    keys({Qt::Key_Backspace, Qt::Key_Escape});
    soundtest::deliverPosted();
    // Each announcement stops the one before it; Esc ends with a stop of its own.
    std::vector<QString> texts;
    for (const QString& s : spoken)
        if (s != u"stop")
            texts.push_back(s);
    EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("first")}));
    ASSERT_FALSE(spoken.empty());
    EXPECT_EQ(spoken.back(), QStringLiteral("stop"));
}

TEST_F(ConsoleKeysTest, HeldOrModifiedKeysPressNothing)
{
    setRouteByKeys();
    // The last argument marks the press as an auto-repeat, as a key held down sends it. Had any of
    // the three events stepped, the index would no longer be 0.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&console(), &repeat);
    key(Qt::Key_Right, nullptr, Qt::ControlModifier);
    key(Qt::Key_PageDown, nullptr, Qt::AltModifier);
    EXPECT_EQ(index(), 0);
}

TEST_F(ConsoleKeysTest, ButtonsNameTheirKeys)
{
    const struct {
        QPushButton* button;
        const char* tip;
    } cases[] = {
        {console().CommandButton1[3], "キー：3"},
        {console().CommandButton1[10], "キー：R"},
        {console().CommandButton1[11], "キー：S"},
        {console().Command1[1], "キー：Enter"},
        {console().Command2[1], "キー：PageDown、→"},
        {console().Command2[0], "キー：PageUp、←"},
        {console().cmdTapeNext, "キー：Space"},
        {console().cmdTapeBack, "キー：BackSpace"},
        {console().cmdTapeStop, "キー：Esc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.button->toolTip(), QString::fromUtf8(c.tip));
}
