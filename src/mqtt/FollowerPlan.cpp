/*
 * Compares two snapshots of a panel and lists the steps that bring the second to the first. of()
 * reduces the leader's console state to the compared fields; compute() works from these alone and
 * keeps nothing between calls.
 */
#include "mqtt/FollowerPlan.h"

#include "console/ConsoleState.h"

FollowedState FollowedState::of(const ConsoleState& leader)
{
    FollowedState s;
    s.route = leader.route;
    s.section = leader.section;
    s.stopNumber = leader.stopNumber;
    s.cleared = leader.cleared;
    s.backlight = leader.backlight == QLatin1String("on1") ? 1 : leader.backlight == QLatin1String("on2") ? 2 : 0;
    s.lateNight = leader.lateNight;
    // Without a route the leader's lamp test counts as off, so compute() goes on to the stop and
    // the clear.
    s.lampTest = leader.lampTest && !leader.route.isEmpty();
    return s;
}

FollowerPlan FollowerPlan::compute(const FollowedState& leader, const FollowedState& shown)
{
    FollowerPlan p;
    if (leader.backlight != shown.backlight)
        p.backlight = leader.backlight;
    if (leader.lateNight != shown.lateNight)
        p.lateNight = leader.lateNight;
    const bool newRoute = !leader.route.isEmpty() && (leader.route != shown.route || leader.section != shown.section);
    if (newRoute)
        p.loadRoute = Route{leader.route, leader.section};
    if (leader.lampTest) {
        // The lamp test covers the stop and the clear; both follow once it ends.
        if (!shown.lampTest || newRoute)
            p.lampTest = true;
        return p;
    }
    // A new route or the end of the shown lamp test asks for the stop again even if its number is
    // unchanged.
    const bool stopDiffers = leader.stopNumber > 0 &&
                             (newRoute || shown.lampTest || leader.stopNumber != shown.stopNumber);
    if (stopDiffers) {
        p.stop = leader.stopNumber;
        p.drawStop = !leader.cleared;
    }
    if (leader.cleared != shown.cleared)
        p.clear = leader.cleared;
    return p;
}
