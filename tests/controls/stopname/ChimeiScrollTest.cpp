#include "controls/stopname/ChimeiScroll.h"

#include <gtest/gtest.h>

#include <utility>

using State = ChimeiScroll::State;

namespace {

// Drives a machine the way the display timer does: ticks of `tick` ms.
struct Driver {
    ChimeiScroll scroll;
    qint64 now = 1000;

    void runFor(qint64 ms, qint64 tick = 16)
    {
        const qint64 end = now + ms;
        while (now < end) {
            now = std::min(now + tick, end);
            scroll.advance(now);
        }
    }
    // Runs until the state changes from `s`, at most `limitMs`; returns the ms taken.
    qint64 runWhile(State s, qint64 limitMs = 600000)
    {
        const qint64 start = now;
        while (scroll.state() == s && now - start < limitMs) {
            ++now;
            scroll.advance(now);
        }
        return now - start;
    }
};

} // namespace

TEST(ChimeiScroll, StartPauseKeepsTheStripBelowTheWindow)
{
    Driver d;
    d.scroll.setStartWait(1500);
    d.scroll.startScroll(d.now, 224);
    EXPECT_EQ(d.scroll.state(), State::StartPause);
    EXPECT_EQ(d.scroll.top(), 192.0f);
    EXPECT_EQ(d.scroll.msUntilPauseEnds(d.now), 1500);
    d.runFor(1499);
    EXPECT_EQ(d.scroll.state(), State::StartPause);
    EXPECT_EQ(d.scroll.top(), 192.0f);
    EXPECT_EQ(d.scroll.msUntilPauseEnds(d.now), 1);
    d.runFor(1);
    EXPECT_EQ(d.scroll.state(), State::Moving);
    EXPECT_EQ(d.scroll.top(), 192.0f); // rises from the bottom edge, not before
}

TEST(ChimeiScroll, StepsMoveSpeedOver200PixelsAtTheFixedRate)
{
    struct Row {
        std::int16_t speed;
        qint64 ms;
        double risen;
    } rows[] = {
        {5, 1000, 100.0},   // the default speed: 100 px/s
        {1, 1000, 20.0},
        {200, 100, 400.0},  // a whole pixel a step
        {5, 16, 1.6},       // one display frame
        {-5, 1000, -100.0}, // the console never passes this; it sinks instead
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.speed);
        Driver d;
        d.scroll.setStartWait(0);
        d.scroll.setSpeed(r.speed);
        d.scroll.startScroll(d.now, 640);
        d.runFor(r.ms);
        EXPECT_EQ(d.scroll.state(), State::Moving);
        EXPECT_NEAR(d.scroll.top(), 192.0 - r.risen, 1e-3);
    }
}

TEST(ChimeiScroll, WrapsWhenTheSinglePrecisionBottomReachesMinusH)
{
    // 7 cells (224 px) at Speed 5 need 608 px: in exact arithmetic 24320 steps,
    // 6080 ms. The double position after 24320 steps lies a hair above -416, but
    // the placed single-precision top reads -416.0, so it wraps on that step.
    Driver d;
    d.scroll.setStartWait(1500);
    d.scroll.startScroll(d.now, 224);
    d.runFor(1500);
    ASSERT_EQ(d.scroll.state(), State::Moving);
    d.runFor(6079, 16);
    EXPECT_EQ(d.scroll.state(), State::Moving);
    EXPECT_NEAR(d.scroll.top(), 192.0 - 6079 * 0.1, 1e-3);
    d.runFor(1);
    EXPECT_EQ(d.scroll.state(), State::WrapPause);
    EXPECT_EQ(d.scroll.top(), 192.0f);
}

TEST(ChimeiScroll, WrapPauseThenTheNextCycleFromTheBottomEdge)
{
    Driver d;
    d.scroll.setStartWait(700);
    d.scroll.setSpeed(200);
    d.scroll.startScroll(d.now, 224);
    d.runFor(700);
    // 608 steps of 1 px = 152 ms; the pause runs from the wrap step, not the tick.
    d.runFor(160);
    ASSERT_EQ(d.scroll.state(), State::WrapPause);
    EXPECT_EQ(d.scroll.msUntilPauseEnds(d.now), 700 - 8);
    d.runFor(691);
    EXPECT_EQ(d.scroll.state(), State::WrapPause);
    EXPECT_EQ(d.scroll.top(), 192.0f);
    d.runFor(1 + 10);
    EXPECT_EQ(d.scroll.state(), State::Moving);
    EXPECT_EQ(d.scroll.top(), 192.0f - 40.0f);
}

TEST(ChimeiScroll, NoPauseStillKeepsTheBlankStretch)
{
    Driver d;
    d.scroll.setStartWait(0);
    d.scroll.setSpeed(200);
    d.scroll.startScroll(d.now, 224);
    d.scroll.advance(d.now);
    EXPECT_EQ(d.scroll.state(), State::Moving);
    // The strip climbs until its bottom is a window height above the window.
    d.runFor(151, 1);
    EXPECT_EQ(d.scroll.top(), 192.0f - 604.0f);
    d.runFor(1, 1);
    EXPECT_EQ(d.scroll.state(), State::Moving); // wrapped, no pause
    EXPECT_EQ(d.scroll.top(), 192.0f);
    d.runFor(1, 1);
    EXPECT_EQ(d.scroll.top(), 188.0f);
}

TEST(ChimeiScroll, SpeedZeroBecomesOneWhenThePauseEnds)
{
    Driver d;
    d.scroll.setSpeed(0);
    d.scroll.setStartWait(100);
    d.scroll.startScroll(d.now, 224);
    d.runFor(99);
    EXPECT_EQ(d.scroll.speed(), 0);
    d.runFor(1);
    EXPECT_EQ(d.scroll.speed(), 1);
    d.runFor(1000);
    EXPECT_NEAR(d.scroll.top(), 192.0 - 20.0, 1e-3);
}

TEST(ChimeiScroll, NegativeWaitMeansNoPause)
{
    Driver d;
    d.scroll.setStartWait(-1);
    d.scroll.startScroll(d.now, 224);
    d.scroll.advance(d.now);
    EXPECT_EQ(d.scroll.state(), State::Moving);
}

TEST(ChimeiScroll, ANewNameReplacesTheScroll)
{
    Driver d;
    d.scroll.setStartWait(0);
    d.scroll.startScroll(d.now, 224);
    d.runFor(1000);
    ASSERT_LT(d.scroll.top(), 100.0f);

    d.scroll.setStartWait(500);
    d.scroll.startScroll(d.now, 320);
    EXPECT_EQ(d.scroll.state(), State::StartPause);
    EXPECT_EQ(d.scroll.top(), 192.0f);
    d.runFor(500 + 1000);
    EXPECT_NEAR(d.scroll.top(), 92.0, 1e-3);

    d.scroll.showStill();
    EXPECT_FALSE(d.scroll.running());
    EXPECT_EQ(d.scroll.top(), 0.0f);
    d.runFor(1000);
    EXPECT_EQ(d.scroll.top(), 0.0f);

    d.scroll.startScroll(d.now, 224);
    d.scroll.showBlank();
    EXPECT_EQ(d.scroll.state(), State::Blank);
    EXPECT_EQ(d.scroll.top(), 0.0f);
}

TEST(ChimeiScroll, ALateTickDoesNotJumpTheStrip)
{
    Driver d;
    d.scroll.setStartWait(0);
    d.scroll.startScroll(d.now, 640);
    d.runFor(100);
    const float before = d.scroll.top();
    d.now += 5000; // the machine stalled
    d.scroll.advance(d.now);
    EXPECT_NEAR(before - d.scroll.top(), ChimeiScroll::kMaxCatchUpMs * 0.1, 1e-3);
    d.runFor(100);
    EXPECT_NEAR(before - d.scroll.top(), ChimeiScroll::kMaxCatchUpMs * 0.1 + 10.0, 1e-3);
}

TEST(ChimeiScroll, ASmallerWindowWrapsEarlier)
{
    Driver d;
    d.scroll.setWindowHeight(185);
    d.scroll.setStartWait(0);
    d.scroll.setSpeed(200);
    d.scroll.startScroll(d.now, 224);
    EXPECT_EQ(d.scroll.top(), 185.0f);
    d.scroll.advance(d.now);
    // 185 + 224 + 185 = 594 steps of 1 px.
    d.runFor(148, 1);
    EXPECT_EQ(d.scroll.top(), 185.0f - 592.0f);
    d.runFor(1, 1); // steps 593..596: the wrap at 594, then two steps of the next cycle
    EXPECT_EQ(d.scroll.top(), 185.0f - 2.0f);
}

TEST(ChimeiScroll, DisplayRowRoundsThePlacedTop)
{
    Driver d;
    d.scroll.setStartWait(0);
    d.scroll.setSpeed(1);
    d.scroll.startScroll(d.now, 224);
    d.scroll.advance(d.now);
    d.runFor(24, 1); // 96 steps: 0.48 px
    EXPECT_EQ(d.scroll.displayTop(), 192);
    d.runFor(2, 1);  // 0.52 px
    EXPECT_EQ(d.scroll.displayTop(), 191);
}

TEST(ChimeiScroll, NextVisibleChangeIsPredictedExactly)
{
    // The display timer sleeps until msUntilDisplayMoves(); waking then must find
    // the strip moved, and waking a millisecond earlier must not.
    struct Row {
        std::int16_t speed;
        qint64 pixelMs; // a whole pixel takes 50 / Speed ms
    } rows[] = {{1, 50}, {2, 25}, {5, 10}, {200, 1}, {2000, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.speed);
        Driver d;
        d.scroll.setSpeed(r.speed);
        d.scroll.setStartWait(0);
        d.scroll.startScroll(d.now, 320);
        d.scroll.advance(d.now);
        ASSERT_EQ(d.scroll.state(), State::Moving);
        // What the window shows: the strip's row while any of it is in view, and the wrap.
        const auto view = [](const ChimeiScroll& s) {
            const int top = s.displayTop();
            const bool inView = top < 192 && top + 320 > 0;
            return std::pair(s.state() == State::WrapPause, inView ? top : -100000);
        };
        for (int move = 0; move < 80 && d.scroll.state() == State::Moving; ++move) {
            const qint64 wait = d.scroll.msUntilDisplayMoves(d.now);
            ASSERT_GE(wait, 1);
            const auto before = view(d.scroll);
            ChimeiScroll early = d.scroll;
            early.advance(d.now + wait - 1, d.now + wait);
            EXPECT_EQ(view(early), before) << "moved before its time";
            d.now += wait;
            d.scroll.advance(d.now, d.now);
            const auto after = view(d.scroll);
            // A wrap with no pause leaves the strip out of sight below the window.
            const bool wrapped = d.scroll.displayTop() == 192;
            EXPECT_TRUE(after != before || wrapped) << "woke to nothing";
            if (move > 0 && before.second != -100000 && after.second != -100000) {
                EXPECT_NEAR(double(wait), double(r.pixelMs), 1.0);
            }
        }
    }
}

TEST(ChimeiScroll, NoWakeWhileTheStripIsOutOfSight)
{
    // Above the window the strip only has to wrap: one wake for the whole blank stretch.
    Driver d;
    d.scroll.setSpeed(1);
    d.scroll.setStartWait(0);
    d.scroll.startScroll(d.now, 224);
    d.runWhile(State::StartPause);
    while (d.scroll.displayTop() + 224 > 0)
        d.runFor(1, 1);
    const qint64 wait = d.scroll.msUntilDisplayMoves(d.now);
    EXPECT_GT(wait, 9000); // 192 px at 20 px/s
    d.now += wait;
    d.scroll.advance(d.now, d.now);
    EXPECT_TRUE(d.scroll.state() == State::WrapPause || d.scroll.state() == State::Moving);
    EXPECT_EQ(d.scroll.displayTop(), 192) << "the wake is the wrap";

    // Speed 0 never moves: the timer still wakes now and then, not at display rate.
    d.scroll.setSpeed(0);
    d.runWhile(State::WrapPause);
    EXPECT_EQ(d.scroll.msUntilDisplayMoves(d.now), ChimeiScroll::kMaxQuietMs);
}
