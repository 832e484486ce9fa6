#pragma once
// When to try the broker again: at once at the start, then after a delay that
// doubles from kFirstMs to kMaxMs while the broker stays away, back to the first
// delay once a connection has been accepted. A refusal that retrying cannot mend
// (a wrong password) ends the tries. Time comes from a SequenceTimer, so tests
// step through the delays without waiting.
#include <QObject>
#include <functional>

#include "console/SequenceTimer.h"

class MqttReconnect {
public:
    static constexpr int kFirstMs = 250;
    static constexpr int kMaxMs = 10000;

    // `attempt` starts one connection attempt; its outcome comes back through
    // connected(), lost() or refusedForGood().
    MqttReconnect(SequenceTimer& timer, QObject* context, std::function<void()> attempt);

    void start();
    // The attempt or the connection failed; the next attempt is scheduled. True
    // for the first failure since the last connection (the one worth a message).
    bool lost();
    void connected();
    void refusedForGood();
    void stop();

    bool stopped() const { return stopped_; }
    bool waiting() const { return waiting_; }
    int nextDelayMs() const { return delayMs_; }

private:
    void schedule(int ms);

    SequenceTimer& timer_;
    QObject* context_;
    std::function<void()> attempt_;
    int delayMs_ = kFirstMs;
    int generation_ = 0;      // a stop or a new schedule voids the pending one
    bool waiting_ = false;
    bool stopped_ = true;
    bool reported_ = false;
};
