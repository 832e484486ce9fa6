#include "sound/StereoResampler.h"

#include <algorithm>
#include <limits>

StereoResampler::StereoResampler(int fromRate, int toRate, std::int64_t maxFrames, std::vector<float>& out)
    : from_(std::max(1, fromRate)), to_(std::max(1, toRate)), maxFrames_(std::max<std::int64_t>(0, maxFrames)),
      out_(out)
{
}

std::int64_t StereoResampler::outputFrames(std::int64_t inFrames, int fromRate, int toRate)
{
    if (inFrames <= 0 || fromRate <= 0 || toRate <= 0)
        return 0;
    // A header may claim any frame count: saturate rather than overflow.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    if (inFrames > (kMax - fromRate) / toRate)
        return kMax / fromRate;
    return (inFrames * toRate + fromRate - 1) / fromRate;
}

void StereoResampler::put(float left, float right)
{
    out_.push_back(left);
    out_.push_back(right);
    ++written_;
}

bool StereoResampler::feed(const float* stereo, std::int64_t frames)
{
    if (frames <= 0)
        return !full();
    if (full())
        return false;
    // Frame k of the whole input, for k from seen_ - 1 (kept from the block before).
    auto frame = [&](std::int64_t k, int c) {
        return k < seen_ ? last_[c] : stereo[(k - seen_) * 2 + c];
    };
    const std::int64_t lastIndex = seen_ + frames - 1;
    if (from_ == to_) {
        const std::int64_t n = std::min(frames, maxFrames_ - written_);
        out_.insert(out_.end(), stereo, stereo + n * 2);
        written_ += n;
    } else {
        // Output frame i sits at input position i * from / to, kept exact in integers.
        while (!full()) {
            const std::int64_t num = written_ * from_;
            const std::int64_t a = num / to_;
            if (a + 1 > lastIndex)
                break;
            const float t = float(num % to_) / float(to_);
            put(frame(a, 0) * (1.0f - t) + frame(a + 1, 0) * t, frame(a, 1) * (1.0f - t) + frame(a + 1, 1) * t);
        }
    }
    last_[0] = stereo[(frames - 1) * 2];
    last_[1] = stereo[(frames - 1) * 2 + 1];
    seen_ += frames;
    return !full();
}

void StereoResampler::finish()
{
    if (from_ == to_)
        return;
    // The last positions lie beyond the last input frame: they hold it.
    const std::int64_t total = std::min(outputFrames(seen_, int(from_), int(to_)), maxFrames_);
    while (written_ < total)
        put(last_[0], last_[1]);
}
