#pragma once
// Time source of the console's timed sequence steps (the lamp test), so tests
// run the sequence without waiting.
#include <QObject>
#include <QTimer>
#include <functional>

class SequenceTimer {
public:
    virtual ~SequenceTimer() = default;
    virtual void singleShot(int ms, QObject* context, std::function<void()> step)
    {
        QTimer::singleShot(ms, context, std::move(step));
    }
};
