// Remote commands in their line: one at a time behind a synchronous sound, each with
// one outcome, bounded, cancelled; and the state a caller sees is the panel's.
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "../sound/SoundTestSupport.h"
#include "TestSimulator.h"
#include "console/ConsoleCommandQueue.h"
#include "console/ConsoleStateWatch.h"
#include "console/InputGate.h"
#include "console/frmCtl.h"
#include "core/DataIo.h"
#include "core/Hy3File.h"
#include "settings/SettingsStore.h"

namespace {

// What one commandDone signal carried. The tests compare whole outcomes, so a right result under a
// wrong id fails too.
struct Outcome {
    quint32 id;
    bool ok;
    QString reason;
    bool operator==(const Outcome&) const = default;
};

// Sends real mouse events to the middle of the widget. QPushButton::click() would press the button
// without any event, leaving the console nothing to hold back while input is closed.
void click(QWidget* w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The buttons argument is the state after the event, so a release of the only pressed button
    // says NoButton.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

class ConsoleCommandQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        auto audio = std::make_unique<AudioEngine>();
        // Taken before the engine is moved into the simulator, which owns it from then on. The
        // pointer is good only as long as sim lives.
        engine = audio.get();
        sim = startTestSimulator(dir.path(), &timer, [this] { return std::make_unique<SpeechLog>(spoken); }, {},
                                 std::move(audio));
        SettingsStore& s = sim->settings();
        s.Text2[0] = dir.path();
        s.Text2[1] = dir.path();
        const QString chime = dir.filePath(QStringLiteral("chime.wav"));
        // Its length is known to the frame, so finishChime can render just enough to end it.
        ASSERT_TRUE(soundtest::writeLevelWav(chime, kChimeFrames));
        s.txtSelectSound[7] = chime;
        s.Option2[0] = true;   // one stepping sound
        s.Option6[0] = true;   // played to its end before the stop shows

        std::vector<StopRecord> stops(6);
        for (int i = 0; i < 6; ++i) {
            stops[std::size_t(i)].Chimei = QStringLiteral("停留所%1").arg(i + 1);
            // Only section 1 has fares: 100 at stop 1 and 10 more at each further stop, up to 150
            // at stop 6.
            stops[std::size_t(i)].Data[1] = std::int16_t(100 + 10 * i);
        }
        QFile fares(dir.filePath(QStringLiteral("7.hy3")));
        ASSERT_TRUE(fares.open(QIODevice::WriteOnly));
        ASSERT_TRUE(Hy3File::write(fares, stops));
        fares.close();
        QFile tape(dir.filePath(QStringLiteral("7tp.csv")));
        ASSERT_TRUE(tape.open(QIODevice::WriteOnly));
        // One entry is enough to enable the tape buttons; both its flags are 0, so it neither
        // steps nor asks for a sound.
        tape.write("\"a\",0,0\r\n");
        tape.close();

        // The queue reads its time from clock, so a test decides which time a state carries.
        queue = std::make_unique<ConsoleCommandQueue>(sim->console(), [this] { return clock; });
        QObject::connect(queue.get(), &ConsoleCommandQueue::commandDone,
                         [this](quint32 id, bool ok, const QString& reason) { outcomes.push_back({id, ok, reason}); });
    }

    // The line must parse. What comes back says only whether the command was taken and at which
    // place; its outcome arrives later in outcomes.
    ConsoleCommandQueue::Submitted submit(const char* line)
    {
        const ConsoleCommand::Parsed p = ConsoleCommand::parse(QString::fromUtf8(line));
        EXPECT_TRUE(p.command) << line;
        return queue->submit(*p.command);
    }

    // Route 7 set and its lamp test over: stop 1 on the panel.
    void setRoute()
    {
        ASSERT_TRUE(submit("route 7").accepted);
        timer.fireAll();
        soundtest::deliverPosted();
        // Drops the outcome of "route 7" itself, so the first command of a test is at index 0.
        outcomes.clear();
    }

    // Ends one chime without real time passing. The extra buffer carries the engine past the last
    // frame. Events are delivered several times, because handling one may post another. If a
    // further command waits, its chime begins here but is not rendered, so each stepping command
    // needs a call of its own.
    void finishChime()
    {
        soundtest::render(*engine, kChimeFrames + AudioEngine::kBufferFrames);
        for (int i = 0; i < 4; ++i)
            soundtest::deliverPosted();
    }

    frmCtl& console() { return sim->console(); }

    static constexpr int kChimeFrames = 4800;
    QTemporaryDir dir;
    FakeSequenceTimer timer;
    AudioEngine* engine = nullptr;
    std::vector<QString> spoken;
    std::unique_ptr<Simulator> sim;
    // Declared after sim, so it is destroyed before the console it works on.
    std::unique_ptr<ConsoleCommandQueue> queue;
    std::vector<Outcome> outcomes;
    qint64 clock = 1000;
};

} // namespace

TEST_F(ConsoleCommandQueueTest, CommandsBehindASynchronousSoundRunInTurnEachWithItsOutcome)
{
    setRoute();
    const auto first = submit("next");
    const auto second = submit("next");
    const auto third = submit("goto 6");
    ASSERT_TRUE(first.accepted && second.accepted && third.accepted);
    // The place is the number of commands ahead: 0 has begun at once, the others wait.
    EXPECT_EQ(first.place, 0);
    EXPECT_EQ(second.place, 1);
    EXPECT_EQ(third.place, 2);
    EXPECT_EQ(queue->pending(), 3);
    soundtest::deliverPosted();
    EXPECT_TRUE(outcomes.empty());   // the first step's stop is not on the panel yet

    finishChime();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0], (Outcome{first.id, true, {}}));
    EXPECT_EQ(queue->state().stopNumber, 2);
    // One call for each command left. The jump from stop 3 to stop 6 plays a single chime, so two
    // calls are enough.
    finishChime();
    finishChime();
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[1], (Outcome{second.id, true, {}}));
    EXPECT_EQ(outcomes[2], (Outcome{third.id, true, {}}));
    EXPECT_EQ(queue->state().stopNumber, 6);
    EXPECT_EQ(queue->pending(), 0);
}

TEST_F(ConsoleCommandQueueTest, RefusalsComeAtOnceOrAsTheOutcome)
{
    // Before any route the stepping buttons are off: refused, nothing accepted.
    auto r = submit("next");
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.reason, QStringLiteral("系統が設定されていません"));
    // The driver's own route setting: nothing is taken during its lamp test.
    for (int k : {10, 7, 11, 1})
        console().CommandButton1_Click(k);
    // Pressed on the console and not submitted, so this route setting has no id and adds no
    // outcome.
    console().Command1_Click(1);
    r = submit("next");
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.reason, ConsoleActions::lampTestReason());
    timer.fireAll();

    // Accepted behind the chime, refused when its turn comes: the display is cleared by then.
    ASSERT_TRUE(submit("next").accepted);
    const auto clear = submit("clear on");
    const auto next = submit("next");
    // The route has six stops, but while others wait the command is taken all the same and judged
    // when its turn comes.
    const auto jump = submit("goto 9");
    finishChime();
    // One chime ends all four: the first step plays it, clearing makes no sound, and the last two
    // are refused.
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(outcomes[1], (Outcome{clear.id, true, {}}));
    EXPECT_EQ(outcomes[2], (Outcome{next.id, false, QStringLiteral("表示消去中は「データ送り」を押せません")}));
    EXPECT_EQ(outcomes[3].id, jump.id);
    EXPECT_FALSE(outcomes[3].ok);
    submit("clear off");
    soundtest::deliverPosted();
    // With the line empty again the same command is refused at once and gets no outcome.
    r = submit("goto 9");
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.reason, QStringLiteral("停留所9はありません（この系統は1〜6）"));
}

TEST_F(ConsoleCommandQueueTest, TheLineIsBoundedAndCancelDropsWhatWaits)
{
    setRoute();
    std::vector<quint32> ids;
    // The limit counts the command being carried out as well: one runs and kLimit - 1 wait.
    for (int i = 0; i < ConsoleCommandQueue::kLimit; ++i) {
        const auto s = submit("next");
        ASSERT_TRUE(s.accepted) << i;
        ids.push_back(s.id);
    }
    const auto full = submit("next");
    EXPECT_FALSE(full.accepted);
    // busy tells a full line, where trying again later helps, from a refusal by the console.
    EXPECT_TRUE(full.busy);
    EXPECT_TRUE(full.reason.startsWith(QStringLiteral("busy"))) << full.reason.toStdString();

    EXPECT_EQ(queue->cancel(), ConsoleCommandQueue::kLimit - 1);
    ASSERT_EQ(outcomes.size(), std::size_t(ConsoleCommandQueue::kLimit - 1));
    // Shifted by one, because ids[0] is the step already made and is not cancelled: outcomes[0]
    // belongs to ids[1], and so on in the order submitted.
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        EXPECT_EQ(outcomes[i], (Outcome{ids[i + 1], false, ConsoleCommandQueue::cancelledReason()}));
    // The step already made ends as it would.
    EXPECT_EQ(queue->pending(), 1);
    finishChime();
    EXPECT_EQ(outcomes.back(), (Outcome{ids[0], true, {}}));
    EXPECT_EQ(queue->state().stopNumber, 2);
    // Nothing waits any more, and cancelling an empty line gives 0 and no outcome.
    EXPECT_EQ(queue->cancel(), 0);
}

TEST_F(ConsoleCommandQueueTest, TheDriversStopButtonClearsTheLine)
{
    setRoute();
    const auto first = submit("next");
    submit("next");
    submit("next");
    // A disabled button would ignore the click, and the test would then fail for another reason.
    ASSERT_TRUE(console().cmdTapeStop->isEnabled());
    click(console().cmdTapeStop);   // held by the console until the chime ends, then pressed
    finishChime();
    // The held press is carried out before the first step reports, so the two cancelled commands
    // come first and the finished one last.
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].reason, ConsoleCommandQueue::cancelledReason());
    EXPECT_EQ(outcomes[1].reason, ConsoleCommandQueue::cancelledReason());
    EXPECT_EQ(outcomes[2], (Outcome{first.id, true, {}}));
    EXPECT_EQ(queue->state().stopNumber, 2);
    // A remote "■" is a command like the others: it clears nothing behind it.
    submit("next");
    const auto stop = submit("tape-stop");
    const auto after = submit("next");
    // Two chimes for three commands, as "tape-stop" plays none. Index 3 is the step before it, so
    // the stop is at 4 and the step after it at 5.
    finishChime();
    finishChime();
    EXPECT_EQ(outcomes[4], (Outcome{stop.id, true, {}}));
    EXPECT_EQ(outcomes[5], (Outcome{after.id, true, {}}));
}

TEST_F(ConsoleCommandQueueTest, TheStateIsWhatThePanelShowsWithWhatIsPendingApart)
{
    ConsoleStateWatch watch(console(), *queue);
    std::vector<ConsoleState> seen;
    QObject::connect(&watch, &ConsoleStateWatch::changed, [&](const ConsoleState& s) { seen.push_back(s); });

    ASSERT_TRUE(submit("route 7").accepted);
    ConsoleState s = queue->state();
    EXPECT_TRUE(s.lampTest);
    EXPECT_TRUE(s.busy);
    EXPECT_EQ(s.stopNumber, 0);   // the panel shows the lamp test, no stop
    EXPECT_EQ(s.fares[0], QStringLiteral("888"));
    timer.fireAll();
    soundtest::deliverPosted();
    soundtest::deliverPosted();

    // Moved on so that the states from here can be told by their time from those of the route
    // setting.
    clock = 2000;
    ASSERT_TRUE(submit("next").accepted);
    submit("next");
    soundtest::deliverPosted();
    s = queue->state();
    // The step has been made, its chime plays: the panel still shows stop 1.
    EXPECT_EQ(s.stopNumber, 1);
    EXPECT_EQ(s.stopName, QStringLiteral("停留所1"));
    EXPECT_EQ(s.fares[0], QStringLiteral("100"));
    // pendingStop is the stop already stepped to but not yet shown. pending counts the running
    // command and the waiting one.
    EXPECT_EQ(s.pendingStop, 2);
    EXPECT_EQ(s.pending, 2);
    EXPECT_TRUE(s.busy);
    EXPECT_EQ(s.timeMs, 2000);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.back().sameAs(s));

    clock = 2500;
    finishChime();
    s = queue->state();
    EXPECT_EQ(s.stopNumber, 2);
    EXPECT_EQ(s.stopName, QStringLiteral("停留所2"));
    EXPECT_EQ(s.fares[0], QStringLiteral("110"));
    EXPECT_EQ(s.pending, 1);
    EXPECT_EQ(s.pendingStop, 3);   // the second step's chime has begun
    EXPECT_EQ(seen.back().stopNumber, 2);
    // The watch reported the change at the time the stop came on the panel, not at the time of the
    // command.
    EXPECT_EQ(seen.back().timeMs, 2500);

    // One value for every caller: the map and the JSON carry the same fields.
    const QVariantMap map = s.toVariantMap();
    EXPECT_EQ(ConsoleState::fromVariantMap(map), s);
    // QJsonObject keeps its keys sorted, so the text is the same every time and can be compared
    // whole. Sections without a fare stay in the list as empty texts, which keeps it at six.
    EXPECT_EQ(QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact),
              R"({"backlight":"off","busy":true,"cleared":false,"fares":["110","","","","",""],"lamp_test":false,)"
              R"("late_night":false,"pending":1,"pending_stop":3,"route":"7","section":1,"stop_count":6,)"
              R"("stop_name":"停留所2","stop_number":2,"time_ms":2500})");
}

TEST_F(ConsoleCommandQueueTest, GoToShowsTheStopWithOneStepsSound)
{
    setRoute();
    const auto s = submit("goto 5");
    ASSERT_TRUE(s.accepted);
    EXPECT_TRUE(console().inputClosed());   // one chime, the one of the step to stop 5
    EXPECT_EQ(queue->state().stopNumber, 1);
    finishChime();
    EXPECT_FALSE(console().inputClosed());
    EXPECT_EQ(queue->state().stopNumber, 5);
    // 100 + 10 * 4, the fare of stop 5; the stops between are not shown.
    EXPECT_EQ(queue->state().fares[0], QStringLiteral("140"));
    EXPECT_EQ(outcomes.back(), (Outcome{s.id, true, {}}));
    // Where it is already, nothing happens.
    ASSERT_TRUE(submit("goto 5").accepted);
    // Open input shows that no chime began; the command still gets its outcome, and it is a
    // success.
    EXPECT_FALSE(console().inputClosed());
    soundtest::deliverPosted();
    EXPECT_TRUE(outcomes.back().ok);
    // Back is a jump too.
    ASSERT_TRUE(submit("goto 1").accepted);
    finishChime();
    EXPECT_EQ(queue->state().stopNumber, 1);
}
