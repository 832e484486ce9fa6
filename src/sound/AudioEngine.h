#pragma once
// The mixer: four sound slots and the speech voice, summed in float through a
// limiter, fed to one SDL output device (or, without one, paced by a clock of
// its own so that sounds still end on time).
//
// The output costs nothing while there is nothing to play: the device is
// closed (the clock sleeps) once the mixer has been silent for a moment, and
// the next sound opens it again. The device is chosen and opened on a thread
// of the engine's own, so opening never holds up the caller.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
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

    // How long the mixer stays silent before the output stops.
    static constexpr int kIdleStopMs = 1000;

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
    // that mixes in real time into nothing. Never fails and returns at once: the
    // choice is made on the engine's thread, and a sound played before it is
    // made plays as soon as the output runs.
    static std::unique_ptr<AudioEngine> openDefault(int idleStopMs = kIdleStopMs);
    // As openDefault, but the output is chosen only once start() is called: after a
    // start-up's first paint, so that loading the sound libraries does not delay it.
    static std::unique_ptr<AudioEngine> openDefaultLater(int idleStopMs = kIdleStopMs);
    // Starts choosing the output of an engine from openDefaultLater (from the thread
    // that owns the engine); does nothing for any other engine or a second time.
    void start();
    // The last resort of openDefault: no SDL, mixing into nothing in real time.
    static std::unique_ptr<AudioEngine> openSilentClock(int idleStopMs = kIdleStopMs);

    // The output chosen; waits for the choice when it is still being made.
    Output output() const;
    // True while the output is mixing (not stopped for silence).
    bool outputRunning() const { return running_.load(); }

    // Starts pcm on voice from its first frame, replacing what the voice held.
    void play(int voice, PcmPtr pcm, EndCallback onEnd = {});
    // Queues pcm to follow what voice plays now, without a gap; the end callback stays the
    // one of the voice's play(). On a silent voice pcm starts at once with onEnd as its end
    // callback, and the call returns true; otherwise onEnd is dropped uncalled.
    bool append(int voice, PcmPtr pcm, EndCallback onEnd = {});
    // Silences voice; its pending callback is called with finished == false.
    void stop(int voice);
    bool isPlaying(int voice) const;

    // Mixes the next `frames` frames into out (interleaved stereo). Thread-safe.
    void render(float* out, int frames);

    // Receives every mixed buffer, on the thread that mixes (a live recording
    // listens here); an empty function stops it.
    using Tap = std::function<void(const float* samples, int frames)>;
    void setTap(Tap tap);

    // Frames rendered since the engine started (the mixing clock).
    std::int64_t framesRendered() const { return rendered_.load(); }

    // Peak level the limiter lets through.
    static constexpr float kCeiling = 0.98f;

private:
    struct Voice {
        PcmPtr pcm;
        std::deque<PcmPtr> queued;  // played after pcm, in order
        std::int64_t position = 0;
        EndCallback onEnd;
    };

    void startClock();
    void runClock();
    void runDevice();
    Output chooseDevice();
    bool openDevice(Output kind);
    void closeDevice();
    void setOutput(Output kind);
    // A sound was handed in: the output must run.
    void wake();
    static void sdlCallback(void* self, std::uint8_t* stream, int len);

    mutable std::mutex mutex_;
    std::vector<Voice> voices_;
    std::vector<float> mixBuffer_;
    float limiterGain_ = 1.0f;
    std::atomic<std::int64_t> rendered_{0};
    std::mutex tapMutex_;
    Tap tap_;

    // Output state, under control_ (never held while mixing or closing SDL).
    mutable std::mutex control_;
    mutable std::condition_variable changed_;
    Output output_ = Output::None;
    bool chosen_ = false;
    bool shutdown_ = false;
    bool wanted_ = false;      // a sound came while the output may be stopped
    bool silent_ = true;       // the last mix had no voice left
    int idleStopMs_ = kIdleStopMs;
    std::atomic<bool> running_{false};

    std::uint32_t device_ = 0;  // SDL device, only touched by the engine's thread
    bool sdlAudioInit_ = false;
    std::thread thread_;
    bool startLater_ = false;
};
