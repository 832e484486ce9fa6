#pragma once
// Linear-interpolation resampling of interleaved stereo, fed block by block so
// that a long sound never needs its whole input in memory, and stopped at a
// frame limit so that no file can decode to more than the limit.
#include <cstdint>
#include <vector>

class StereoResampler {
public:
    // Appends to out, at most maxFrames frames in all.
    StereoResampler(int fromRate, int toRate, std::int64_t maxFrames, std::vector<float>& out);

    // Takes the next `frames` interleaved stereo frames. False once the limit
    // is reached: the rest of the input would be dropped.
    bool feed(const float* stereo, std::int64_t frames);
    // Writes the frames that wait for input beyond the last one.
    void finish();

    bool full() const { return written_ >= maxFrames_; }
    // Output frames for `inFrames` input frames (the whole of a sound).
    static std::int64_t outputFrames(std::int64_t inFrames, int fromRate, int toRate);

private:
    void put(float left, float right);

    std::int64_t from_;
    std::int64_t to_;
    std::int64_t maxFrames_;
    std::vector<float>& out_;
    std::int64_t seen_ = 0;      // input frames fed so far
    std::int64_t written_ = 0;   // output frames so far
    float last_[2] = {0.0f, 0.0f};  // input frame seen_ - 1
};
