#pragma once
// What the console and the panel show now, for callers that cannot see the screen.
#include <QString>
#include <array>

class frmCtl;

struct ConsoleState {
    QString route;            // as keyed in (leading zeros kept); empty before the first route
    int section = 0;          // the start section
    int stopNumber = 0;       // 1-based; 0 before the first route
    int stopCount = 0;
    QString stopName;
    std::array<QString, 6> fares;   // digits 1..6 as they read on the panel ("" when dark)
    QString backlight;        // "off", "on1" or "on2"
    bool lateNight = false;
    bool cleared = false;
    bool busy = false;        // lamp test or a synchronous sound

    static ConsoleState of(frmCtl& console);
};
