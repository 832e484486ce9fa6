// Reconnection on a hand-fired timer: the delays double to the ceiling while the
// broker is away, start again after a connection, and end on a refusal for good.
#include <QObject>
#include <gtest/gtest.h>

#include "TestSimulator.h"
#include "mqtt/MqttReconnect.h"

namespace {

struct Fixture {
    FakeSequenceTimer timer;
    QObject context;
    int attempts = 0;
    MqttReconnect reconnect{timer, &context, [this] { ++attempts; }};

    // Fires the one pending attempt and says after how long it was due.
    int fire()
    {
        EXPECT_EQ(timer.pending.size(), 1u);
        if (timer.pending.empty())
            return -1;
        const int ms = timer.pending.front().first;
        timer.fireAll();
        return ms;
    }
};

TEST(MqttReconnect, DelaysDoubleToTheCeilingAndStartAgainAfterAConnection)
{
    Fixture f;
    f.reconnect.start();
    EXPECT_EQ(f.attempts, 1);   // the first attempt at once
    std::vector<int> delays;
    std::vector<bool> reported;
    for (int i = 0; i < 9; ++i) {
        reported.push_back(f.reconnect.lost());
        delays.push_back(f.fire());
    }
    EXPECT_EQ(delays, (std::vector<int>{250, 500, 1000, 2000, 4000, 8000, 10000, 10000, 10000}));
    EXPECT_EQ(f.attempts, 10);
    // One message an outage, not one a try.
    EXPECT_EQ(std::count(reported.begin(), reported.end(), true), 1);

    f.reconnect.connected();
    EXPECT_TRUE(f.reconnect.lost());   // a new outage is worth a message again
    EXPECT_EQ(f.fire(), 250);
}

TEST(MqttReconnect, OneFailureSchedulesOneAttempt)
{
    // The library may report one loss twice (the read fails, then the disconnect).
    Fixture f;
    f.reconnect.start();
    f.reconnect.lost();
    f.reconnect.lost();
    EXPECT_EQ(f.timer.pending.size(), 1u);
    EXPECT_EQ(f.fire(), 250);
    EXPECT_EQ(f.attempts, 2);
}

TEST(MqttReconnect, RefusedForGoodOrStoppedTriesNoMore)
{
    for (bool refused : {true, false}) {
        Fixture f;
        f.reconnect.start();
        f.reconnect.lost();
        if (refused)
            f.reconnect.refusedForGood();
        else
            f.reconnect.stop();
        f.timer.fireAll();   // the attempt already scheduled does nothing
        EXPECT_EQ(f.attempts, 1);
        EXPECT_FALSE(f.reconnect.lost());
        EXPECT_TRUE(f.timer.pending.empty());
    }
}

} // namespace
