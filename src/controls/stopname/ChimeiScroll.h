#pragma once
// Position of the stop-name strip over time: blank, still, or a long name
// rising through the window with a pause before it and at every wrap.
//
// The scroll runs kStepsPerSecond virtual steps a second; each step moves the
// strip up by Speed / 200 pixels and then tests the wrap, so Speed 5 rises
// 100 px/s. advance() runs the steps whose time has come; the caller calls it
// at display rate and paints the strip at displayTop().
#include <QtGlobal>
#include <cstdint>

class ChimeiScroll {
public:
    enum class State { Blank, Still, StartPause, Moving, WrapPause };

    static constexpr qint64 kStepsPerSecond = 4000;
    // A tick this late (the machine stalled) does not jump the strip: steps
    // beyond this backlog are dropped and the scroll goes on from where it was.
    static constexpr qint64 kMaxCatchUpMs = 100;

    explicit ChimeiScroll(int windowHeight = 192) : windowHeight_(windowHeight) {}

    void showBlank();
    void showStill();
    // A name of stripHeight pixels starts its scroll: the strip waits below the
    // window for ScrollStartWait ms, then rises from the window's bottom edge.
    void startScroll(qint64 nowMs, int stripHeight);
    // wakeDueMs: when the caller meant to wake (msUntilDisplayMoves). Steps up to
    // then always run; only lateness beyond it counts against the backlog.
    void advance(qint64 nowMs, qint64 wakeDueMs = -1);

    State state() const { return state_; }
    bool running() const { return state_ == State::StartPause || state_ == State::Moving || state_ == State::WrapPause; }
    bool paused() const { return state_ == State::StartPause || state_ == State::WrapPause; }
    // Milliseconds until a pause ends (0 when not paused or already over).
    qint64 msUntilPauseEnds(qint64 nowMs) const;
    // While moving: milliseconds from nowMs until the step is due that changes
    // what the window shows (the strip moves a whole pixel in view, or wraps);
    // at most kMaxQuietMs when the strip does not move at all (Speed 0).
    qint64 msUntilDisplayMoves(qint64 nowMs) const;
    static constexpr qint64 kMaxQuietMs = 10000;
    // The display rate of a moving scroll: at most one frame in this many ms.
    static constexpr qint64 kFrameIntervalMs = 16;
    // When the caller should next run the scroll: through a pause in one go;
    // while moving, when the next whole pixel is due, but not more often than
    // the display rate. -1 when not running.
    qint64 msUntilNextFrame(qint64 nowMs) const;

    float top() const { return top_; }
    // The whole pixel row the strip's top is drawn at.
    int displayTop() const;

    std::int16_t speed() const { return speed_; }
    void setSpeed(std::int16_t v) { speed_ = v; }
    std::int32_t startWait() const { return startWait_; }
    void setStartWait(std::int32_t v) { startWait_ = v; }
    int windowHeight() const { return windowHeight_; }
    void setWindowHeight(int h) { windowHeight_ = h; }

private:
    static qint64 toSteps(qint64 ms) { return ms * (kStepsPerSecond / 1000); }
    qint64 pauseSteps() const;
    void beginMoving(qint64 atStep);

    static_assert(kStepsPerSecond % 1000 == 0, "whole steps per millisecond keep the timeline exact");

    State state_ = State::Blank;
    std::int16_t speed_ = 5;
    std::int32_t startWait_ = 1500;
    int windowHeight_;
    int stripHeight_ = 192;
    double pos_ = 0;     // the scroll's own position, double precision
    float top_ = 0;      // the strip's top as placed, single precision
    qint64 phaseStart_ = 0; // step time the current phase began
    qint64 stepsDone_ = 0;  // steps run since phaseStart_
    qint64 pauseEnd_ = 0;   // step time the current pause ends
};
