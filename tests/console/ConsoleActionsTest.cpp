// Commands in words run on the real console as its buttons do.
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ModalCatcher.h"
#include "TestSimulator.h"
#include "console/ConsoleActions.h"
#include "console/ConsoleState.h"
#include "console/InputGate.h"
#include "console/frmCtl.h"
#include "core/DataIo.h"
#include "core/Hy3File.h"
#include "settings/SettingsStore.h"

namespace {

class ConsoleActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        sim = startTestSimulator(dir.path(), &timer);
        sim->settings().Text2[0] = dir.path();
        std::vector<StopRecord> stops(4);
        for (int i = 0; i < 4; ++i) {
            stops[std::size_t(i)].Chimei = QStringLiteral("停留所%1").arg(i + 1);
            // Section k has a fare only from stop k on, 20 more for each stop after it. Stop 3 (i
            // = 2) gets 190, 170, 150 and then zeros.
            for (int k = 1; k <= 6; ++k)
                stops[std::size_t(i)].Data[std::size_t(k)] = std::int16_t(k <= i + 1 ? 150 + 20 * (i + 1 - k) : 0);
        }
        // The file has the plain number, yet the tests also reach it by "00123".
        QFile f(dir.filePath(QStringLiteral("123.hy3")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(Hy3File::write(f, stops));
    }

    // The line must be one that parses. The result tells whether the command is done, refused or
    // queued; whenRun gets the outcome of a queued one later.
    ActionResult run(const char* line, std::function<void(const ActionResult&)> whenRun = {})
    {
        const ConsoleCommand::Parsed p = ConsoleCommand::parse(QString::fromUtf8(line));
        EXPECT_TRUE(p.command) << line;
        return actions().run(*p.command, std::move(whenRun));
    }

    // Made on first use, because the console exists only after SetUp. It is declared after sim and
    // so destroyed before the console it works on.
    ConsoleActions& actions()
    {
        if (!actions_)
            actions_ = std::make_unique<ConsoleActions>(sim->console());
        return *actions_;
    }
    frmCtl& console() { return sim->console(); }
    ConsoleState state() { return ConsoleState::of(console()); }

    QTemporaryDir dir;
    // Holds what the console has scheduled until fireAll, so a test can look at the panel in the
    // middle of the lamp test.
    FakeSequenceTimer timer;
    std::unique_ptr<Simulator> sim;
    std::unique_ptr<ConsoleActions> actions_;
};

} // namespace

TEST_F(ConsoleActionsTest, RouteRunsTheLampTestThenStepsLikeTheButtons)
{
    console().Frame1_DblClick(1);   // the digit lists in front: the keypad still takes the entry
    // Done means the button was pressed, not that the route shows: the lamp test is still running
    // and fills the panel with 888.
    ASSERT_EQ(run("route 00123 2").status, ActionResult::Status::Done);
    EXPECT_EQ(console().EntryMode, 1);
    EXPECT_EQ(console().Label2[0]->text(), QStringLiteral("00123"));   // keyed in on the keypad
    EXPECT_EQ(console().Label2[2]->text(), QStringLiteral("2"));
    ConsoleState s = state();
    EXPECT_TRUE(s.busy);
    EXPECT_EQ(s.fares[0], QStringLiteral("888"));

    // Refused, not queued: the lamp test takes no command for later, unlike the wait for a sound
    // in the asynchronous test below.
    const ActionResult during = run("next");
    EXPECT_TRUE(during.refused());
    EXPECT_EQ(during.reason, ConsoleActions::lampTestReason());

    timer.fireAll();
    s = state();
    EXPECT_FALSE(s.busy);
    EXPECT_EQ(s.route, QStringLiteral("00123"));
    EXPECT_EQ(s.section, 2);
    // Section 2 starts the route at stop 2, not at stop 1.
    EXPECT_EQ(s.stopNumber, 2);
    EXPECT_EQ(s.stopCount, 4);
    EXPECT_EQ(s.stopName, QStringLiteral("停留所2"));
    // fares[1] belongs to section 2: 150 + 20 * (2 - 2) = 150 here, and 170 one stop further on.
    EXPECT_EQ(s.fares[1], QStringLiteral("150"));

    EXPECT_EQ(run("next").status, ActionResult::Status::Done);
    EXPECT_EQ(state().stopNumber, 3);
    EXPECT_EQ(state().fares[1], QStringLiteral("170"));
    EXPECT_EQ(run("back").status, ActionResult::Status::Done);
    EXPECT_EQ(run("back").status, ActionResult::Status::Done);
    EXPECT_EQ(run("back").status, ActionResult::Status::Done);   // at stop 1 the button does nothing
    EXPECT_EQ(state().stopNumber, 1);
}

TEST_F(ConsoleActionsTest, TheConsolesMessageComesBackWithoutABox)
{
    ModalCatcher catcher;
    const ActionResult r = run("route 9");
    EXPECT_TRUE(r.refused());
    EXPECT_EQ(r.reason, QStringLiteral("指定した系統のデータがありません..."));
    EXPECT_TRUE(catcher.seen().empty());
    // With nothing scheduled, the lamp test did not begin for the route that has no file.
    EXPECT_TRUE(timer.pending.empty());

    // A click on the console still shows the box.
    console().Command1[1]->click();
    QCoreApplication::processEvents();
    // The click sets the 9 that the refused command left keyed in, so the same message now comes
    // as a box.
    ASSERT_EQ(catcher.seen().size(), 1u);
    EXPECT_EQ(catcher.seen()[0].text, QStringLiteral("指定した系統のデータがありません..."));
}

TEST_F(ConsoleActionsTest, DisabledButtonsRefuseWithTheReason)
{
    // The reason goes by the state: "next" is refused here for want of a route, and further down
    // because the display is cleared.
    struct Row { const char* line; QString reason; } before[] = {
        {"next", QStringLiteral("系統が設定されていません")},
        {"back", QStringLiteral("系統が設定されていません")},
        {"clear on", QStringLiteral("系統が設定されていません")},
        {"tape-next", QStringLiteral("放送は使えません（音合使用不可）")},
    };
    for (const Row& r : before) {
        const ActionResult a = run(r.line);
        EXPECT_TRUE(a.refused()) << r.line;
        EXPECT_EQ(a.reason, r.reason) << r.line;
    }
    run("route 123");
    timer.fireAll();
    EXPECT_EQ(run("clear on").status, ActionResult::Status::Done);
    EXPECT_TRUE(state().cleared);
    // A cleared fare is an empty text, not "0".
    EXPECT_EQ(state().fares[0], QString());
    struct Cleared { const char* line; QString reason; } cleared[] = {
        {"next", QStringLiteral("表示消去中は「データ送り」を押せません")},
        {"route 123", QStringLiteral("表示消去中は「リセット」を押せません")},
    };
    for (const Cleared& r : cleared) {
        const ActionResult a = run(r.line);
        EXPECT_TRUE(a.refused()) << r.line;
        EXPECT_EQ(a.reason, r.reason) << r.line;
    }
    EXPECT_EQ(run("clear on").status, ActionResult::Status::Done);   // already so: nothing happens
    EXPECT_EQ(run("clear off").status, ActionResult::Status::Done);
    // The fare of stop 1 in section 1 returns, so clearing kept the route and the stop.
    EXPECT_EQ(state().fares[0], QStringLiteral("150"));
}

TEST_F(ConsoleActionsTest, BacklightAndLateNightSetTheirButtons)
{
    run("backlight on2");
    EXPECT_TRUE(console().Option4[2]->isChecked());
    EXPECT_EQ(state().backlight, QStringLiteral("on2"));
    run("backlight off");
    EXPECT_EQ(state().backlight, QStringLiteral("off"));
    run("late-night on");
    EXPECT_TRUE(console().Check2->isChecked());
    // Given twice on purpose: the command sets the button and does not toggle it.
    run("late-night on");
    EXPECT_TRUE(state().lateNight);
    run("route 123");
    timer.fireAll();
    // Late night doubles the fare of stop 1, 150 to 300.
    EXPECT_EQ(state().fares[0], QStringLiteral("300"));
    run("late-night off");
    EXPECT_FALSE(state().lateNight);
}

TEST_F(ConsoleActionsTest, ACommandDuringASynchronousWaitRunsAfterIt)
{
    run("route 123");
    timer.fireAll();
    InputGate& gate = console().gate();
    // Closed by hand in place of a sound being waited for. The lamp test must be over by now, or
    // "next" would be refused and not queued.
    gate.close(InputGate::Mode::Queue);
    std::vector<ActionResult> reported;
    EXPECT_EQ(run("next", [&](const ActionResult& r) { reported.push_back(r); }).status,
              ActionResult::Status::Queued);
    EXPECT_EQ(run("next", [&](const ActionResult& r) { reported.push_back(r); }).status,
              ActionResult::Status::Queued);
    EXPECT_TRUE(state().busy);
    EXPECT_TRUE(reported.empty());
    gate.open(InputGate::Mode::Queue);
    // Delivers what was posted when the gate opened; the outcomes are looked at only after that.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].status, ActionResult::Status::Done);
    // Both steps were made, one after the other: from stop 1 to stop 3.
    EXPECT_EQ(state().stopNumber, 3);
}
