#pragma once
// The mixer: four sound slots and the speech voice, summed in float through a
// limiter, fed to one SDL output device (or, without one, paced by a clock of
// its own so that sounds still end on time).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Decoded sound at the engine's rate, interleaved stereo float.
struct PcmBuffer {
    std::vector<float> samples;
    std::int64_t frames() const { return std::int64_t(samples.size() / 2); }
};
using PcmPtr = std::shared_ptr<const PcmBuffer>;

class AudioEngine {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;
    static constexpr int kBufferFrames = 480;  // 10 ms per device buffer
    // Voices 0..3 are the slots "S1".."S4"; 4 is the speech voice.
    static constexpr int kSpeechVoice = 4;
    static constexpr int kVoiceCount = 5;

    enum class Output { None, Device, Dummy, Clock };

    // Called once when a voice's sound is over: finished == true after its last
    // sample has been mixed (on the thread that mixes), false when it was
    // stopped or replaced first (on the thread that stopped it).
    using EndCallback = std::function<void(bool finished)>;

    // An engine with no output: render() drives it.
    AudioEngine();
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Opens SDL's default device, else SDL's "dummy" driver, else a clock thread
    // that mixes in real time into nothing. Never fails.
    static std::unique_ptr<AudioEngine> openDefault();
    // The last resort of openDefault: no SDL, mixing into nothing in real time.
    static std::unique_ptr<AudioEngine> openSilentClock();

    Output output() const { return output_; }

    // Starts pcm on voice from its first frame, replacing what the voice held.
    void play(int voice, PcmPtr pcm, EndCallback onEnd = {});
    // Silences voice; its pending callback is called with finished == false.
    void stop(int voice);
    bool isPlaying(int voice) const;

    // Mixes the next `frames` frames into out (interleaved stereo). Thread-safe.
    void render(float* out, int frames);

    // Frames rendered since the engine started (the mixing clock).
    std::int64_t framesRendered() const { return rendered_.load(); }

    // Peak level the limiter lets through.
    static constexpr float kCeiling = 0.98f;

private:
    struct Voice {
        PcmPtr pcm;
        std::int64_t position = 0;
        EndCallback onEnd;
    };

    void startClock();
    static void sdlCallback(void* self, std::uint8_t* stream, int len);

    mutable std::mutex mutex_;
    std::vector<Voice> voices_;
    std::vector<float> mixBuffer_;
    float limiterGain_ = 1.0f;
    std::atomic<std::int64_t> rendered_{0};

    Output output_ = Output::None;
    std::uint32_t device_ = 0;
    bool sdlAudioInit_ = false;
    std::atomic<bool> clockRunning_{false};
    std::thread clock_;
};
