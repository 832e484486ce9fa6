// Fixes step the real console through its own actions, with its rules.
#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include "RouteFixture.h"
#include "TestSimulator.h"
#include "console/ConsoleActions.h"
#include "console/ConsoleState.h"
#include "console/frmCtl.h"
#include "core/Hy3File.h"
#include "core/SafeFile.h"
#include "gps/PositionStepper.h"
#include "gps/GpsViewFile.h"
#include "settings/SettingsStore.h"

using route_fixture::at;

namespace {

// Each test gets its own temporary directory holding a six-stop fare file for route 7 and, beside
// it, the positions of those stops. The stepper is declared after the simulator and so destroyed
// before it, because it was built on that simulator's console and settings.
class PositionStepperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = startTestSimulator(dir.path(), &timer);
        sim->settings().Text2[0] = dir.path();
        std::vector<StopRecord> stops(6);
        for (int i = 0; i < 6; ++i)
            stops[std::size_t(i)].Chimei = QStringLiteral("停留所%1").arg(i + 1);
        QFile f(dir.filePath(QStringLiteral("7.hy3")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(Hy3File::write(f, stops));
        f.close();
        // Stops 400 m apart going north.
        std::vector<StopPosition> where;
        for (int k = 0; k < 6; ++k)
            where.push_back({at(400.0 * k, 0), 0});
        ASSERT_TRUE(SafeFile::write(dir.filePath(QStringLiteral("7pos.csv")), StopPositions::write(where)));
        stepper = std::make_unique<PositionStepper>(sim->console(), sim->settings());
    }

    // Sets route 7 by the same command path as the console, which puts the display back to stop 1.
    // The ASSERT only leaves this helper, so a refusal is recorded as a failure but the calling
    // test runs on.
    void setRoute()
    {
        ConsoleCommand route;
        route.kind = ConsoleCommand::Kind::Route;
        route.route = QStringLiteral("7");
        ASSERT_FALSE(ConsoleActions(sim->console()).run(route).refused());
        timer.fireAll();   // the lamp test
    }
    // Read afresh from the console each time, so it shows the driver's steps as well as the
    // stepper's.
    int shown() { return ConsoleState::of(sim->console()).stopNumber; }

    QTemporaryDir dir;
    FakeSequenceTimer timer;
    std::unique_ptr<Simulator> sim;
    std::unique_ptr<PositionStepper> stepper;
};

} // namespace

TEST_F(PositionStepperTest, StepsAsTheBusGoesAndFollowsTheDriver)
{
    // A fix returns the reason it could not be used, and an empty string when there is none.
    EXPECT_EQ(stepper->fix(at(0, 0), 0), QStringLiteral("系統が設定されていません"));
    setRoute();
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(stepper->fix(at(10, 0), 0), QString());
    EXPECT_EQ(stepper->indicator(), PositionStepper::Indicator::OnRoute);
    EXPECT_EQ(shown(), 1);
    // 40 m past stop 1 is beyond the departure distance, while the 10 m before was not, so stop 2
    // comes up.
    stepper->fix(at(40, 0), 0);
    EXPECT_EQ(shown(), 2);
    // The driver's own step: the bus leaving stop 2 does not step again.
    sim->console().Command2[1]->click();
    EXPECT_EQ(shown(), 3);
    stepper->fix(at(440, 0), 0);
    EXPECT_EQ(shown(), 3);
    // 40 m past stop 3, which lies at 800 m. The rule has taken over the driver's stop 3 and goes
    // on from there to 4.
    stepper->fix(at(840, 0), 0);
    EXPECT_EQ(shown(), 4);
    // Off the route, then a jump.
    stepper->fix(at(900, 300), 0);
    EXPECT_EQ(stepper->indicator(), PositionStepper::Indicator::OffRoute);
    EXPECT_EQ(shown(), 4);
    // Stop 5 is at 1600 m, so at 1700 m the stop ahead is 6 and the display goes from 4 to 6 in
    // one fix.
    stepper->fix(at(1700, 0), 0);
    EXPECT_EQ(shown(), 6);
    // While "位置で送る" is off nothing steps.
    setRoute();
    EXPECT_EQ(shown(), 1);
    stepper->setEnabled(false);
    EXPECT_EQ(stepper->indicator(), PositionStepper::Indicator::Off);
    stepper->fix(at(40, 0), 0);
    EXPECT_EQ(shown(), 1);
    stepper->setEnabled(true);
    // The first fix after switching on catches up: 440 m is past stop 2, so 1 becomes 3.
    stepper->fix(at(440, 0), 0);
    EXPECT_EQ(shown(), 3);
}

TEST_F(PositionStepperTest, ARouteWithoutPositionsSaysSo)
{
    // Removed before the route is set, so the positions are already gone when the stepper first
    // needs them.
    QFile::remove(dir.filePath(QStringLiteral("7pos.csv")));
    setRoute();
    const QString why = stepper->fix(at(40, 0), 0);
    EXPECT_TRUE(why.startsWith(dir.filePath(QStringLiteral("7pos.csv")) + QStringLiteral(": "))) << why.toStdString();
    EXPECT_EQ(stepper->indicator(), PositionStepper::Indicator::NoFix);
    EXPECT_EQ(shown(), 1);
}

TEST(GpsViewFile, KeepsTheFilesOtherLines)
{
    QTemporaryDir dir;
    const GpsViewFile file(dir.path(), QStringLiteral("FD-630"));
    // With no file yet the setting reads as off.
    EXPECT_FALSE(file.stepByPosition());
    ASSERT_TRUE(SafeFile::write(file.path(), "[Panel]\nZoom=3\n"));
    ASSERT_TRUE(file.setStepByPosition(false, nullptr));
    EXPECT_EQ(file.stepByPosition(), false);
    ASSERT_TRUE(file.setStepByPosition(true, nullptr));
    EXPECT_EQ(file.stepByPosition(), true);
    QFile f(file.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Two writes leave one [Gps] section with the last value, and the [Panel] lines stay as they
    // were.
    EXPECT_EQ(f.readAll(), QByteArray("[Panel]\nZoom=3\n\n[Gps]\nStepByPosition=true\n"));
}
