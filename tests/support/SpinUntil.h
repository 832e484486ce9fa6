#pragma once
// Runs the event loop until done holds or ms pass: for tests whose peers are real
// processes (a bus, a broker). A bound, not a wait: generous for a loaded machine.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

inline bool spinUntil(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
