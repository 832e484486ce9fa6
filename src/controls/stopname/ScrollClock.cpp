/*
 * Reads the monotonic system clock as whole milliseconds.
 */
#include "controls/stopname/ScrollClock.h"

#include <chrono>

qint64 SteadyScrollClock::nowMs() const
{
    using namespace std::chrono;
    // The cast truncates, so successive readings never decrease.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
