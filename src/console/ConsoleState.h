#pragma once
// What the console and the panel show now, for callers that cannot see the screen
// (D-Bus, MQTT, fd-ctl, followers): one value, serialised the same way for all.
// It describes the panel as it is, never a step still waiting for its sound; what
// is still to come is apart (`pending`, `pendingStop`).
#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <array>

class frmCtl;

struct ConsoleState {
    QString route;            // as keyed in (leading zeros kept); empty before the first route
    int section = 0;          // the start section
    int stopNumber = 0;       // the stop on the panel, 1-based; 0 before the first and during a lamp test
    int stopCount = 0;
    QString stopName;         // of that stop
    std::array<QString, 6> fares;   // digits 1..6 as they read on the panel ("" when dark)
    QString backlight;        // "off", "on1" or "on2"
    bool lateNight = false;
    bool cleared = false;
    bool busy = false;        // lamp test or a synchronous sound
    bool lampTest = false;
    // A step made whose stop the panel does not show yet (its sound plays): that
    // stop's number, else 0.
    int pendingStop = 0;
    int pending = 0;          // remote commands accepted and not yet run to their end
    qint64 timeMs = 0;        // the simulator's monotonic clock when this was taken

    // The panel's part; pending and timeMs are the caller's (ConsoleCommandQueue::state()).
    static ConsoleState of(frmCtl& console);

    // Keys as D-Bus State(), StateChanged and fd-ctl state --json give them: route s,
    // section i, stop_number i, stop_count i, stop_name s, fares as, backlight s,
    // late_night b, cleared b, busy b, lamp_test b, pending_stop i, pending i, time_ms x.
    QVariantMap toVariantMap() const;
    QJsonObject toJson() const;
    static ConsoleState fromVariantMap(const QVariantMap& map);

    // Equal as a caller would see it: everything but the time.
    bool sameAs(const ConsoleState& other) const;
    bool operator==(const ConsoleState&) const = default;
};
