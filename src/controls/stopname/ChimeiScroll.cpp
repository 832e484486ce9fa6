/*
 * Keeps the strip's position by counting virtual steps on a timeline, so its speed does not depend
 * on how often it is called. startScroll() begins a pause, and advance() carries the state from
 * pause to movement to wrap pause and round again. The msUntil methods work out from the same
 * state when the next change is due, without altering it. Every time passed in must come from the
 * same millisecond clock.
 */
#include "controls/stopname/ChimeiScroll.h"

#include <algorithm>
#include <cmath>

void ChimeiScroll::showBlank()
{
    state_ = State::Blank;
    top_ = 0;
}

void ChimeiScroll::showStill()
{
    state_ = State::Still;
    top_ = 0;
}

qint64 ChimeiScroll::pauseSteps() const
{
    // A negative wait would otherwise hang the sign for weeks; it means no pause.
    return toSteps(std::max<std::int32_t>(startWait_, 0));
}

void ChimeiScroll::startScroll(qint64 nowMs, int stripHeight)
{
    stripHeight_ = stripHeight;
    top_ = float(windowHeight_);
    state_ = State::StartPause;
    pauseEnd_ = toSteps(nowMs) + pauseSteps();
}

void ChimeiScroll::beginMoving(qint64 atStep)
{
    pos_ = windowHeight_;
    top_ = float(pos_);
    state_ = State::Moving;
    phaseStart_ = atStep;
    stepsDone_ = 0;
}

void ChimeiScroll::advance(qint64 nowMs, qint64 wakeDueMs)
{
    const qint64 now = toSteps(nowMs);
    for (;;) {
        switch (state_) {
        case State::StartPause:
        case State::WrapPause:
            if (now < pauseEnd_)
                return;
            // Speed 0 is raised to 1 only when the first rise begins; set to 0 later, it holds the
            // strip where it is.
            if (state_ == State::StartPause && speed_ == 0)
                speed_ = 1;
            // Movement counts from the moment the pause ended, not from now, so a late call still
            // runs the steps since then.
            beginMoving(pauseEnd_);
            break;
        case State::Moving: {
            qint64 due = now - phaseStart_;
            const qint64 maxBacklog = toSteps(kMaxCatchUpMs);
            // A planned sleep (the strip out of sight) is not a stall.
            const qint64 owed = std::max(stepsDone_, wakeDueMs < 0 ? 0 : toSteps(wakeDueMs) - phaseStart_);
            // The backlog limit is 400 steps. With due 1000 and owed 100, phaseStart_ moves to now
            // - 500 and due becomes 500: the other 500 steps are dropped.
            if (due - owed > maxBacklog) {
                phaseStart_ = now - owed - maxBacklog;
                due = owed + maxBacklog;
            }
            bool wrapped = false;
            while (stepsDone_ < due) {
                ++stepsDone_;
                // At speed 5 a step is 0.025 pixel, so 40 steps, or 10 ms, make a pixel.
                pos_ -= speed_ / 200.0;
                top_ = float(pos_);
                // The test is made on the placed (single-precision) top.
                if (top_ + float(stripHeight_) <= -float(windowHeight_)) {
                    top_ = float(windowHeight_);
                    pos_ = windowHeight_;
                    state_ = State::WrapPause;
                    pauseEnd_ = phaseStart_ + stepsDone_ + pauseSteps();
                    wrapped = true;
                    break;
                }
            }
            if (!wrapped)
                return;
            // Go round again, as the wrap pause may itself be over by now; with no pause the
            // remaining steps run in this same call.
            break;
        }
        case State::Blank:
        case State::Still:
            return;
        }
    }
}

qint64 ChimeiScroll::msUntilPauseEnds(qint64 nowMs) const
{
    if (!paused())
        return 0;
    const qint64 left = pauseEnd_ - toSteps(nowMs);
    constexpr qint64 perMs = kStepsPerSecond / 1000;
    // Rounded up so the caller does not wake early: 5 steps left are 2 ms.
    return left <= 0 ? 0 : (left + perMs - 1) / perMs;
}

qint64 ChimeiScroll::msUntilDisplayMoves(qint64 nowMs) const
{
    if (state_ != State::Moving)
        return 0;
    // Run the coming steps on copies, as advance() would, until the drawn row
    // changes where it can be seen, or the wrap is due.
    const int shown = displayTop();
    const auto visible = [this](int row) { return row < windowHeight_ && row + stripHeight_ > 0; };
    const qint64 limit = toSteps(kMaxQuietMs);
    double pos = pos_;
    qint64 k = 1;
    for (; k < limit; ++k) {
        pos -= speed_ / 200.0;
        const float top = float(pos);
        if (top + float(stripHeight_) <= -float(windowHeight_))
            break;
        const int row = int(std::floor(top + 0.5f));
        if (row != shown && (visible(row) || visible(shown)))
            break;
    }
    constexpr qint64 perMs = kStepsPerSecond / 1000;
    const qint64 dueStep = phaseStart_ + stepsDone_ + k;
    const qint64 dueMs = (dueStep + perMs - 1) / perMs;
    return std::max<qint64>(dueMs - nowMs, 0);
}

int ChimeiScroll::displayTop() const
{
    // Halves round upwards in value on both sides of zero: 2.5 gives 3 and -2.5 gives -2, so rows
    // change at even spacing.
    return int(std::floor(top_ + 0.5f));
}

qint64 ChimeiScroll::msUntilNextFrame(qint64 nowMs) const
{
    if (!running())
        return -1;
    const qint64 wait = paused() ? msUntilPauseEnds(nowMs) : std::max(msUntilDisplayMoves(nowMs), kFrameIntervalMs);
    // The floor of 1 ms keeps the caller from spinning; a pause longer than an hour is waited out
    // in parts.
    return std::clamp<qint64>(wait, 1, 60 * 60 * 1000);
}
