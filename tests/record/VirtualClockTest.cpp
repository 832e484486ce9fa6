/*
 * Checks that VirtualClock runs delayed steps when advanceTo reaches their due time and not
 * before, with nowMs showing the step's own moment while it runs, and that a step is dropped with
 * the object it belongs to.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <memory>
#include <vector>

#include "record/VirtualClock.h"

TEST(VirtualClock, RunsStepsAtTheirMomentInOrder)
{
    VirtualClock clock;
    std::vector<std::pair<int, qint64>> ran;
    clock.singleShot(3000, nullptr, [&] { ran.push_back({1, clock.nowMs()}); });
    clock.singleShot(1000, nullptr, [&] {
        ran.push_back({2, clock.nowMs()});
        // A step asked for by a step runs in the same advance when it is due.
        clock.singleShot(500, nullptr, [&] { ran.push_back({3, clock.nowMs()}); });
    });
    clock.singleShot(3000, nullptr, [&] { ran.push_back({4, clock.nowMs()}); });
    EXPECT_EQ(clock.nextDueMs(), 1000);

    clock.advanceTo(999);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(clock.nowMs(), 999);

    clock.advanceTo(3000);
    // Step 3 is asked for at 1000 with a delay of 500, so it runs at 1500. Steps 1 and 4 are both
    // due at 3000 and keep the order in which they were asked for.
    const std::vector<std::pair<int, qint64>> expected{{2, 1000}, {3, 1500}, {1, 3000}, {4, 3000}};
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(clock.nowMs(), 3000);
    EXPECT_EQ(clock.nextDueMs(), -1);
}

TEST(VirtualClock, NeverGoesBackAndDropsStepsOfDestroyedObjects)
{
    VirtualClock clock;
    clock.advanceTo(500);
    clock.advanceTo(200);
    EXPECT_EQ(clock.nowMs(), 500);

    bool ran = false;
    auto owner = std::make_unique<QObject>();
    clock.singleShot(10, owner.get(), [&] { ran = true; });
    owner.reset();
    clock.advanceTo(1000);
    EXPECT_FALSE(ran);
    EXPECT_EQ(clock.pendingSteps(), 0u);
}
