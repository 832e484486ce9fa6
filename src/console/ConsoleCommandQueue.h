#pragma once
// The line of commands that remote callers (D-Bus, MQTT, fd-ctl) send to the
// console: bounded, cancellable, and every accepted command gets one outcome.
//
//   submit(command)  -> refused at once (nothing accepted: the lamp test, a full
//                       line, the console's reason for a command that ran at once),
//                       or accepted with an id and its place in the line;
//   commandDone(id, ok, reason)
//                    -> exactly once for every accepted command: ok when it has run
//                       and the sequence it started (lamp test, synchronous sound)
//                       has ended; not ok with the console's reason when it was
//                       refused as it came to run, or "cancelled" when dropped.
//
// One command runs at a time: the next waits until the console is free again
// (the panel shows what the last one did). A position is taken at once, outside
// the line: its outcome is whether the console took it. The driver's "■" (Esc) and cancel()
// drop every command still waiting. commandDone always comes after submit() has
// returned, so a caller can answer with the id first.
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <optional>

#include "console/ConsoleActions.h"
#include "console/ConsoleCommand.h"
#include "console/ConsoleState.h"

class frmCtl;

class ConsoleCommandQueue : public QObject {
    Q_OBJECT
public:
    // Commands accepted and without an outcome, at most; more are refused as busy.
    static constexpr int kLimit = 32;

    struct Submitted {
        bool accepted = false;
        quint32 id = 0;       // accepted: its id in commandDone
        int place = 0;        // accepted: commands ahead of it (0: nothing, it runs first)
        bool busy = false;    // refused because the line is full
        QString reason;       // refused: why
    };

    // clock: the simulator's monotonic time in ms (states carry it); none: the system's.
    explicit ConsoleCommandQueue(frmCtl& console, std::function<qint64()> clock = {}, QObject* parent = nullptr);

    Submitted submit(const ConsoleCommand& command);
    // Drops every command still waiting, each reported as not done ("cancelled");
    // one that has already run stays. How many were dropped.
    int cancel();
    // Accepted commands without an outcome yet (waiting or running).
    int pending() const;

    // What the panel shows, with pending and the time filled in.
    ConsoleState state() const;
    qint64 now() const { return clock_(); }

    static QString cancelledReason();
    static QString busyReason();

Q_SIGNALS:
    void commandDone(quint32 id, bool ok, const QString& reason);
    void pendingChanged(int pending);

private:
    struct Waiting {
        quint32 id;
        ConsoleCommand command;
    };

    void runNext();
    void settle();
    void settleLater();
    void finish(quint32 id, bool ok, const QString& reason);
    bool consoleFree() const;

    frmCtl& console_;
    ConsoleActions actions_;
    std::function<qint64()> clock_;
    std::deque<Waiting> waiting_;
    std::optional<quint32> running_;   // ran; waits for the console to be free
    quint32 lastId_ = 0;
    bool performing_ = false;
    bool settlePosted_ = false;
};
