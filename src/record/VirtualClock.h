#pragma once
// The one clock of a recording: the console's timed steps, the stop-name scroll
// and the mixer's sound position all run on it, moved on by the recorder only,
// so a recording is the same on every run and faster than real time.
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>

#include "console/SequenceTimer.h"
#include "controls/stopname/ScrollClock.h"

class VirtualClock final : public SequenceTimer, public ScrollClock {
public:
    qint64 nowMs() const override { return now_; }

    // Keeps the step until the clock reaches now + ms; steps due at the same
    // moment run in the order they were asked for.
    void singleShot(int ms, QObject* context, std::function<void()> step) override;

    // The moment of the earliest waiting step, or -1.
    qint64 nextDueMs() const;
    std::size_t pendingSteps() const { return steps_.size(); }

    // Moves to `ms` (never backwards), running every step due up to then at its
    // own moment, including steps that those steps ask for on the way.
    void advanceTo(qint64 ms);

private:
    struct Step {
        QPointer<QObject> context;
        bool hadContext = false;
        std::function<void()> run;
    };
    qint64 now_ = 0;
    std::uint64_t serial_ = 0;
    std::multimap<std::pair<qint64, std::uint64_t>, Step> steps_;
};
