// What a follower does to show the leader's panel, from the leader's state and its own.
#include <gtest/gtest.h>

#include "console/ConsoleState.h"
#include "mqtt/FollowerPlan.h"

namespace {

// Fields not given here, such as cleared, backlight and lateNight, keep the defaults of
// FollowedState, so two states made here differ only in the four arguments.
FollowedState at(const char* route, int section, int stop, bool lampTest = false)
{
    FollowedState s;
    s.route = QString::fromLatin1(route);
    s.section = section;
    s.stopNumber = stop;
    s.lampTest = lampTest;
    return s;
}

TEST(FollowerPlan, StepsFromWhatIsShownToWhatTheLeaderShows)
{
    // leader and shown are the input of compute(); load, lampTest and stop are what the plan must
    // hold. An empty optional means that nothing is to be done about that part.
    struct Case {
        const char* name;
        FollowedState leader;
        FollowedState shown;
        std::optional<FollowerPlan::Route> load;
        bool lampTest;
        std::optional<int> stop;
    };
    // Started late, the follower shows a default state, so the plan loads route 12 section 2 and
    // goes to stop 5 with no lamp test. In "another section" the stop is 3 on both sides and is
    // still planned, because it comes with a newly loaded section.
    const Case cases[] = {
        {"in step", at("12", 1, 3), at("12", 1, 3), {}, false, {}},
        {"a step", at("12", 1, 4), at("12", 1, 3), {}, false, 4},
        {"started late", at("12", 2, 5), FollowedState{}, FollowerPlan::Route{QStringLiteral("12"), 2}, false, 5},
        {"a new route's lamp test", at("7", 1, 0, true), at("12", 1, 5),
         FollowerPlan::Route{QStringLiteral("7"), 1}, true, {}},
        {"the lamp test goes on", at("7", 1, 0, true), at("7", 1, 0, true), {}, false, {}},
        {"the lamp test ends", at("7", 1, 1), at("7", 1, 0, true), {}, false, 1},
        {"another section", at("7", 3, 3), at("7", 1, 3), FollowerPlan::Route{QStringLiteral("7"), 3}, false, 3},
        {"nothing yet", FollowedState{}, FollowedState{}, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FollowerPlan p = FollowerPlan::compute(c.leader, c.shown);
        EXPECT_EQ(p.loadRoute, c.load);
        EXPECT_EQ(p.lampTest, c.lampTest);
        EXPECT_EQ(p.stop, c.stop);
        // No leader in the table is cleared, so here a planned stop is also a drawn one.
        EXPECT_EQ(p.drawStop, c.stop.has_value());
        EXPECT_EQ(p.empty(), !c.load && !c.lampTest && !c.stop);
    }
}

TEST(FollowerPlan, ClearBacklightAndNightFollowTheLeader)
{
    FollowedState leader = at("12", 1, 3);
    leader.cleared = true;
    leader.backlight = 2;
    leader.lateNight = true;
    FollowerPlan p = FollowerPlan::compute(leader, at("12", 1, 3));
    EXPECT_EQ(p.clear, true);
    EXPECT_EQ(p.backlight, 2);
    EXPECT_EQ(p.lateNight, true);
    // Both sides are at stop 3, so only the panel's switches change.
    EXPECT_FALSE(p.stop);

    // Started late on a cleared panel: the stop is taken but not drawn.
    p = FollowerPlan::compute(leader, FollowedState{});
    EXPECT_EQ(p.stop, 3);
    EXPECT_FALSE(p.drawStop);
    EXPECT_EQ(p.clear, true);
}

TEST(FollowerPlan, ReadsTheLeadersState)
{
    ConsoleState s;
    s.route = QStringLiteral("012");
    s.section = 2;
    s.stopNumber = 4;
    s.backlight = QStringLiteral("on1");
    s.lampTest = true;
    const FollowedState f = FollowedState::of(s);
    EXPECT_EQ(f.route, QStringLiteral("012"));
    EXPECT_EQ(f.backlight, 1);
    EXPECT_TRUE(f.lampTest);
    // s.lampTest is still true here; the empty route alone makes of() report false.
    s.route.clear();
    EXPECT_FALSE(FollowedState::of(s).lampTest);   // no lamp test without a route
}

} // namespace
