#pragma once
// The settings' save for an end by exit() from below the program: the toolkit ends the
// process so when its connection to the X server breaks (the server died, or the
// session went without a signal first), and the console's own exit save never runs.
// Armed while the program runs; disarmed once its event loop has ended its own way.
#include <functional>

class ExitSave {
public:
    explicit ExitSave(std::function<void()> save);
    ~ExitSave();
    ExitSave(const ExitSave&) = delete;
    ExitSave& operator=(const ExitSave&) = delete;

    void disarm();

private:
    std::function<void()> save_;
};
