/*
 * Keeps delayed steps in a map sorted by due moment, then serial number, and runs them as
 * advanceTo moves the time.
 */
#include "record/VirtualClock.h"

#include <algorithm>

void VirtualClock::singleShot(int ms, QObject* context, std::function<void()> step)
{
    const qint64 due = now_ + std::max(0, ms);
    steps_.emplace(std::make_pair(due, serial_++), Step{context, context != nullptr, std::move(step)});
}

qint64 VirtualClock::nextDueMs() const
{
    return steps_.empty() ? -1 : steps_.begin()->first.first;
}

void VirtualClock::advanceTo(qint64 ms)
{
    while (!steps_.empty() && steps_.begin()->first.first <= ms) {
        auto it = steps_.begin();
        // Set before the step runs: in advanceTo(200), a step due at 100 that asks for 50 more
        // still runs, at 150.
        now_ = std::max(now_, it->first.first);
        Step step = std::move(it->second);
        steps_.erase(it);
        // A step whose object has gone is dropped, as a Qt timer would be.
        if (step.hadContext && !step.context)
            continue;
        if (step.run)
            step.run();
    }
    now_ = std::max(now_, ms);
}
