#pragma once
// A stop-name scroll clock that the test moves by hand instead of waiting.
#include "controls/stopname/ScrollClock.h"

class ManualScrollClock final : public ScrollClock {
public:
    qint64 now = 50000;
    qint64 nowMs() const override { return now; }
};
