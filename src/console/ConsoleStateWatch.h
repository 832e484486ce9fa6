#pragma once
// Tells when what a remote caller sees has changed: the stop on the panel, busy,
// the lamp test, backlight, late night, display clear, the fares, what is pending.
// One `changed` per turn of the event loop at most, carrying the whole state with
// its time; nothing when a trigger left the state as it was.
#include <QObject>

#include "console/ConsoleState.h"

class ConsoleCommandQueue;
class frmCtl;

class ConsoleStateWatch : public QObject {
    Q_OBJECT
public:
    ConsoleStateWatch(frmCtl& console, ConsoleCommandQueue& queue, QObject* parent = nullptr);

    // The state last reported (or taken at the start).
    const ConsoleState& last() const { return last_; }

    // Looks now rather than at the next turn of the event loop.
    void check();

Q_SIGNALS:
    void changed(const ConsoleState& state);

private:
    void checkLater();

    ConsoleCommandQueue& queue_;
    ConsoleState last_;
    bool posted_ = false;
};
