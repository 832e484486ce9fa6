/*
 * Ends the process with the given status when this object is not destroyed within the bound after
 * start().
 */
#include "app/TeardownLimit.h"

#include <cstdlib>
#include <unistd.h>

void TeardownLimit::start(int status, std::chrono::milliseconds bound, std::string why)
{
    // Assigning to a thread still joinable would call std::terminate.
    if (watch_.joinable())
        return;
    watch_ = std::thread([this, status, bound, why = std::move(why)] {
        std::unique_lock lock(mutex_);
        if (done_.wait_for(lock, bound, [this] { return finished_; }))
            return;
        const std::string line = why + "\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
        // Not exit(): the teardown that hangs would be run again by it.
        std::_Exit(status);
    });
}

TeardownLimit::~TeardownLimit()
{
    if (!watch_.joinable())
        return;
    {
        // Unlocked before join(): the watcher needs the mutex to see finished_ and return.
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    done_.notify_all();
    watch_.join();
}
