#pragma once
// A bound on the program's end. Once the event loop has ended (the settings are saved by
// then), what is left is taking the windows, sounds and connections down; a driver that
// never answers (a sound server that accepts and stays silent) must not keep the process
// alive. Started, it ends the process with the given status when the teardown outlasts the
// bound; it is meant to be the first object of main(), so that it is the last to go.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class TeardownLimit {
public:
    TeardownLimit() = default;
    ~TeardownLimit();
    TeardownLimit(const TeardownLimit&) = delete;
    TeardownLimit& operator=(const TeardownLimit&) = delete;

    // From now on; `why` is the line written to stderr when the bound is reached.
    void start(int status, std::chrono::milliseconds bound, std::string why);

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread watch_;
};
