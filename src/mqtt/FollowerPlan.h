#pragma once
// What a follower's panel must do to show what the leader's panel shows: from the
// leader's state and what this panel
// shows now, the route to load, the lamp test, the stop, the clear, the backlight
// and the late-night fares. Nothing when both show the same.
#include <QString>
#include <optional>

struct ConsoleState;

struct FollowedState {
    QString route;          // as keyed in; empty: no route yet
    int section = 0;
    int stopNumber = 0;     // 0: no stop shown
    bool cleared = false;
    int backlight = 0;      // 0 "off", 1 "on1", 2 "on2"
    bool lateNight = false;
    bool lampTest = false;

    static FollowedState of(const ConsoleState& leader);

    bool operator==(const FollowedState&) const = default;
};

struct FollowerPlan {
    struct Route {
        QString route;
        int section = 0;
        bool operator==(const Route&) const = default;
    };
    std::optional<Route> loadRoute;
    std::optional<int> backlight;
    std::optional<bool> lateNight;   // set before a stop is drawn: its fares depend on it
    bool lampTest = false;
    std::optional<int> stop;          // the current stop of the route
    bool drawStop = false;            // the stop is drawn (not while cleared)
    std::optional<bool> clear;        // after the stop: clearing off draws it

    bool empty() const
    {
        return !loadRoute && !backlight && !lateNight && !lampTest && !stop && !clear;
    }

    static FollowerPlan compute(const FollowedState& leader, const FollowedState& shown);
};
