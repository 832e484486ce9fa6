#pragma once
// Loads fontconfig's configuration and font caches on a thread of its own while
// the application connects to the display, so that the font database the panel's
// first texts need fills at once instead of on the start-up's critical path.
#include <thread>

class FontconfigWarmUp {
public:
    FontconfigWarmUp();
    ~FontconfigWarmUp();
    FontconfigWarmUp(const FontconfigWarmUp&) = delete;
    FontconfigWarmUp& operator=(const FontconfigWarmUp&) = delete;

    // Waits until fontconfig is ready (it is thread-safe; this only orders the work).
    void wait();

private:
    std::thread thread_;
};
