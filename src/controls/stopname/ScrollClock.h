#pragma once
// Time source of the stop-name scroll. Tests hand the control a fake one and
// move time by hand instead of waiting.
#include <QtGlobal>

class ScrollClock {
public:
    virtual ~ScrollClock() = default;
    // Milliseconds on a monotonic scale; only differences matter.
    virtual qint64 nowMs() const = 0;
};

// The real clock: steady, unaffected by changes of the wall-clock time.
class SteadyScrollClock final : public ScrollClock {
public:
    qint64 nowMs() const override;
};
