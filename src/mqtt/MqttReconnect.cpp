/*
 * Keeps at most one retry in force: lost() arms it with a growing delay, connected() resets the
 * delay, and stop() holds everything until start() is called again.
 */
#include "mqtt/MqttReconnect.h"

#include <algorithm>

MqttReconnect::MqttReconnect(SequenceTimer& timer, QObject* context, std::function<void()> attempt)
    : timer_(timer), context_(context), attempt_(std::move(attempt))
{
}

void MqttReconnect::start()
{
    stopped_ = false;
    reported_ = false;
    delayMs_ = kFirstMs;
    ++generation_;
    waiting_ = false;
    attempt_();
}

bool MqttReconnect::lost()
{
    // A second failure report while a retry is pending must not double the delay again.
    if (stopped_ || waiting_)
        return false;
    const bool first = !reported_;
    reported_ = true;
    schedule(delayMs_);
    // Successive failures wait 250, 500, 1000, 2000, 4000, 8000 and then 10000 ms, as 16000 is
    // capped.
    delayMs_ = std::min(delayMs_ * 2, kMaxMs);
    return first;
}

void MqttReconnect::connected()
{
    delayMs_ = kFirstMs;
    reported_ = false;
}

void MqttReconnect::refusedForGood()
{
    stop();
}

void MqttReconnect::stop()
{
    stopped_ = true;
    waiting_ = false;
    ++generation_;
}

void MqttReconnect::schedule(int ms)
{
    waiting_ = true;
    const int generation = ++generation_;
    timer_.singleShot(ms, context_, [this, generation] {
        // The timer call is not cancelled, so an outdated one still fires and is recognised by its
        // older number.
        if (generation != generation_ || stopped_)
            return;
        waiting_ = false;
        attempt_();
    });
}
