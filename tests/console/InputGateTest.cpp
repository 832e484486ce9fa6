// Input made while the console waits: queued behind a synchronous sound, dropped
// during the lamp test.
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "../sound/SoundTestSupport.h"
#include "TestSimulator.h"
#include "app/Simulator.h"
#include "console/InputGate.h"
#include "console/frmCtl.h"
#include "controls/digit/M_Degit.h"
#include "core/DataIo.h"
#include "core/Hy3File.h"
#include "panel/Form1.h"
#include "settings/SettingsStore.h"

namespace {

// A user's click, through the application's event delivery (and so its filters).
void click(QWidget* w)
{
    // The centre is inside a widget of non-zero size, and mapToGlobal keeps the local and screen
    // positions consistent.
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Qt reports the buttons still held after the event, so the release names the left button but
    // holds none.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// Runs a whole simulator with a hand-fired timer, an audio engine the test renders itself and a
// speech log. Time therefore moves only when a test calls fireAll or finishChime, which lets it
// look at the console in the middle of a sound or a lamp test.
class InputGateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        auto audio = std::make_unique<AudioEngine>();
        // Taken before the move below, since the unique_ptr is empty afterwards. The pointer is
        // for use only while the simulator lives.
        engine = audio.get();
        sim = startTestSimulator(dir.path(), &timer, [this] { return std::make_unique<SpeechLog>(spoken); }, {},
                                 std::move(audio));

        SettingsStore& s = sim->settings();
        s.Text2[0] = dir.path();
        s.Text2[1] = dir.path();
        const QString chime = dir.filePath(QStringLiteral("chime.wav"));
        ASSERT_TRUE(soundtest::writeLevelWav(chime, kChimeFrames));
        s.txtSelectSound[7] = chime;
        s.Option2[0] = true;   // one stepping sound
        s.Option6[0] = true;   // played to its end before the stop shows

        // Five stops whose first fare is 100, 110, 120, 130 and 140, so the fare on the panel
        // tells which stop is shown: 120 means index 2.
        std::vector<StopRecord> stops(5);
        for (int i = 0; i < 5; ++i) {
            stops[std::size_t(i)].Chimei = QStringLiteral("停留所%1").arg(i + 1);
            stops[std::size_t(i)].Data[1] = std::int16_t(100 + 10 * i);
        }
        QFile fares(dir.filePath(QStringLiteral("7.hy3")));
        ASSERT_TRUE(fares.open(QIODevice::WriteOnly));
        ASSERT_TRUE(Hy3File::write(fares, stops));
        fares.close();
        QFile tape(dir.filePath(QStringLiteral("7tp.csv")));
        ASSERT_TRUE(tape.open(QIODevice::WriteOnly));
        tape.write("\"a\",0,0\r\n");
    }

    // Keys route 7 and start section 1, then sets them. The route number has to match the 7.hy3
    // file written in SetUp. The console is still in its lamp test on return, until the timer
    // fires.
    void setRoute()
    {
        for (int k : {10, 7, 11, 1})
            console().CommandButton1_Click(k);
        console().Command1_Click(1);
    }

    // Plays the chime to its end and lets what waited behind it run.
    void finishChime()
    {
        // Renders one buffer more than the chime holds, so the engine runs past its last frame.
        soundtest::render(*engine, kChimeFrames + AudioEngine::kBufferFrames);
        soundtest::deliverPosted();
        // A second round, because work run by the first may itself post events.
        soundtest::deliverPosted();
    }

    frmCtl& console() { return sim->console(); }
    int fare() { return sim->panel().Degit[1]->Value().toInt(); }

    static constexpr int kChimeFrames = 4800;
    // Members are destroyed in reverse order, so sim goes first, while the folder, the timer and
    // the speech log it was given still exist.
    QTemporaryDir dir;
    FakeSequenceTimer timer;
    AudioEngine* engine = nullptr;
    std::vector<QString> spoken;
    std::unique_ptr<Simulator> sim;
};

} // namespace

TEST_F(InputGateTest, TwoQuickStepsDuringTheChimeGiveTwoSteps)
{
    setRoute();
    // Ends the lamp test. Without this the clicks below would be refused rather than queued.
    timer.fireAll();
    ASSERT_EQ(sim->data().CurrentIndex, 0);

    click(console().Command2[1]);
    ASSERT_TRUE(console().inputClosed());
    click(console().Command2[1]);
    // The index moves with the click, but the panel keeps the old fare until the sound ends. The
    // second click has not stepped yet, or this would be 2.
    EXPECT_EQ(sim->data().CurrentIndex, 1);
    EXPECT_EQ(fare(), 100);   // the stop shows after its chime

    finishChime();
    EXPECT_EQ(fare(), 110);
    // The second click has started its own chime and holds the console again.
    EXPECT_EQ(sim->data().CurrentIndex, 2);
    EXPECT_TRUE(console().inputClosed());
    finishChime();
    EXPECT_EQ(fare(), 120);
    EXPECT_FALSE(console().inputClosed());
}

TEST_F(InputGateTest, StopDuringTheChimeIsHandledAfterIt)
{
    setRoute();
    timer.fireAll();
    // A disabled button would ignore the click, and the test would then say nothing about queuing.
    ASSERT_TRUE(console().cmdTapeStop->isEnabled());
    // Drops what setting the route may have spoken, so that only the stop is compared below.
    spoken.clear();
    click(console().Command2[1]);
    click(console().cmdTapeStop);
    EXPECT_TRUE(spoken.empty());
    finishChime();
    EXPECT_EQ(fare(), 110);
    EXPECT_EQ(spoken, std::vector<QString>{QStringLiteral("stop")});
}

TEST_F(InputGateTest, InputDuringTheLampTestIsDropped)
{
    setRoute();
    ASSERT_TRUE(console().gate().isRefusing());
    click(console().Command2[1]);
    click(console().CommandButton1[10]);
    // Nothing was kept, so firing the timer has no late input to replay and the route stays at its
    // first stop.
    EXPECT_EQ(console().gate().queuedCount(), 0u);
    timer.fireAll();
    soundtest::deliverPosted();
    EXPECT_EQ(sim->data().CurrentIndex, 0);
    EXPECT_EQ(fare(), 100);
}

TEST_F(InputGateTest, ActionsRunQueueOrAreRefusedLikeClicks)
{
    InputGate& gate = console().gate();
    std::vector<int> order;
    // An open gate runs the action inside submit.
    EXPECT_EQ(gate.submit([&] { order.push_back(1); }), InputGate::Outcome::Done);

    gate.close(InputGate::Mode::Queue);
    EXPECT_EQ(gate.submit([&] { order.push_back(2); }), InputGate::Outcome::Queued);
    // The two closings overlap. Refuse wins while it holds, and opening it falls back to the Queue
    // closing that is still in force.
    gate.close(InputGate::Mode::Refuse);
    EXPECT_EQ(gate.submit([&] { order.push_back(99); }), InputGate::Outcome::Refused);
    gate.open(InputGate::Mode::Refuse);
    EXPECT_EQ(gate.submit([&] { order.push_back(3); }), InputGate::Outcome::Queued);
    gate.open(InputGate::Mode::Queue);
    // Opened, but the queue is still waiting: a new action takes its turn behind it.
    EXPECT_EQ(gate.submit([&] { order.push_back(4); }), InputGate::Outcome::Queued);
    // Opening does not run the waiting actions on the spot. They run when posted events are
    // delivered, in the order they were submitted.
    EXPECT_EQ(order, std::vector<int>{1});
    soundtest::deliverPosted();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));

    // A flood waits only up to the limit.
    gate.close(InputGate::Mode::Queue);
    int ran = 0;
    for (std::size_t i = 0; i < InputGate::kMaxWaiting; ++i)
        ASSERT_EQ(gate.submit([&] { ++ran; }), InputGate::Outcome::Queued);
    // The action over the limit is turned away, not swapped for an older one, so ran ends at
    // exactly kMaxWaiting.
    EXPECT_EQ(gate.submit([&] { ++ran; }), InputGate::Outcome::Refused);
    // A real click meets the same limit and leaves the count unchanged.
    click(console().Command2[1]);
    EXPECT_EQ(gate.queuedCount(), InputGate::kMaxWaiting);
    gate.open(InputGate::Mode::Queue);
    soundtest::deliverPosted();
    EXPECT_EQ(ran, int(InputGate::kMaxWaiting));
}
