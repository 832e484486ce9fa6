#include "sound/AudioEngine.h"

#include <QtGlobal>
#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// About 50 ms for the limiter to recover after a loud passage.
const float kRelease = 1.0f - std::exp(-1.0f / (0.05f * float(AudioEngine::kSampleRate)));

} // namespace

AudioEngine::AudioEngine() : voices_(kVoiceCount) {}

AudioEngine::~AudioEngine()
{
    if (clockRunning_.exchange(false) && clock_.joinable())
        clock_.join();
    if (device_ != 0)
        SDL_CloseAudioDevice(device_);
    if (sdlAudioInit_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::unique_ptr<AudioEngine> AudioEngine::openDefault()
{
    auto engine = std::make_unique<AudioEngine>();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");

    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = kBufferFrames;
    want.callback = &AudioEngine::sdlCallback;
    want.userdata = engine.get();

    auto tryOpen = [&](AudioEngine::Output kind) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        SDL_AudioSpec have{};
        const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (id == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        engine->sdlAudioInit_ = true;
        engine->device_ = id;
        engine->output_ = kind;
        SDL_PauseAudioDevice(id, 0);
        return true;
    };

    if (tryOpen(Output::Device)) {
        qInfo("audio: SDL driver %s", SDL_GetCurrentAudioDriver());
        return engine;
    }

    // No sound card (CI, a bare server): the dummy driver keeps real-time pace.
    // Override priority, so a stray SDL_AUDIODRIVER cannot stand in its way.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    const bool dummy = tryOpen(Output::Dummy);
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (dummy) {
        qInfo("audio: no sound device, SDL dummy driver (silent, real-time)");
        return engine;
    }

    qInfo("audio: SDL unavailable, mixing silently on a clock of our own");
    return openSilentClock();
}

std::unique_ptr<AudioEngine> AudioEngine::openSilentClock()
{
    auto engine = std::make_unique<AudioEngine>();
    engine->startClock();
    return engine;
}

void AudioEngine::startClock()
{
    output_ = Output::Clock;
    clockRunning_ = true;
    clock_ = std::thread([this] {
        std::vector<float> sink(std::size_t(kBufferFrames) * kChannels);
        const auto period = std::chrono::microseconds(std::int64_t(kBufferFrames) * 1000000 / kSampleRate);
        auto next = std::chrono::steady_clock::now();
        while (clockRunning_.load()) {
            render(sink.data(), kBufferFrames);
            next += period;
            std::this_thread::sleep_until(next);
        }
    });
}

void AudioEngine::sdlCallback(void* self, std::uint8_t* stream, int len)
{
    const int frames = len / int(sizeof(float) * kChannels);
    static_cast<AudioEngine*>(self)->render(reinterpret_cast<float*>(stream), frames);
}

void AudioEngine::play(int voice, PcmPtr pcm, EndCallback onEnd)
{
    if (voice < 0 || voice >= kVoiceCount)
        return;
    if (!pcm || pcm->frames() == 0) {
        // Nothing to play ends at once.
        stop(voice);
        if (onEnd)
            onEnd(true);
        return;
    }
    EndCallback previous;
    PcmPtr released;
    {
        std::lock_guard lock(mutex_);
        Voice& v = voices_[std::size_t(voice)];
        previous = std::move(v.onEnd);
        released = std::move(v.pcm);
        v.pcm = std::move(pcm);
        v.position = 0;
        v.onEnd = std::move(onEnd);
    }
    if (previous)
        previous(false);
}

void AudioEngine::stop(int voice)
{
    if (voice < 0 || voice >= kVoiceCount)
        return;
    EndCallback previous;
    PcmPtr released;
    {
        std::lock_guard lock(mutex_);
        Voice& v = voices_[std::size_t(voice)];
        previous = std::move(v.onEnd);
        v.onEnd = {};
        released = std::move(v.pcm);
        v.pcm.reset();
        v.position = 0;
    }
    if (previous)
        previous(false);
}

bool AudioEngine::isPlaying(int voice) const
{
    if (voice < 0 || voice >= kVoiceCount)
        return false;
    std::lock_guard lock(mutex_);
    return voices_[std::size_t(voice)].pcm != nullptr;
}

void AudioEngine::render(float* out, int frames)
{
    if (frames <= 0)
        return;
    std::array<EndCallback, kVoiceCount> ended;
    std::array<PcmPtr, kVoiceCount> released;
    const std::size_t count = std::size_t(frames) * kChannels;
    std::fill(out, out + count, 0.0f);
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < voices_.size(); ++i) {
            Voice& v = voices_[i];
            if (!v.pcm)
                continue;
            const std::int64_t left = v.pcm->frames() - v.position;
            const std::int64_t n = std::min<std::int64_t>(left, frames);
            const float* src = v.pcm->samples.data() + v.position * kChannels;
            for (std::int64_t k = 0; k < n * kChannels; ++k)
                out[k] += src[k];
            v.position += n;
            if (v.position >= v.pcm->frames()) {
                ended[i] = std::move(v.onEnd);
                v.onEnd = {};
                released[i] = std::move(v.pcm);
                v.pcm.reset();
            }
        }
        // Peak limiter: instant attack keeps every sample within the ceiling,
        // the gain then recovers smoothly.
        float gain = limiterGain_;
        for (int f = 0; f < frames; ++f) {
            float* frame = out + std::size_t(f) * kChannels;
            const float peak = std::max(std::fabs(frame[0]), std::fabs(frame[1]));
            gain += (1.0f - gain) * kRelease;
            if (peak * gain > kCeiling)
                gain = kCeiling / peak;
            frame[0] = std::clamp(frame[0] * gain, -kCeiling, kCeiling);
            frame[1] = std::clamp(frame[1] * gain, -kCeiling, kCeiling);
        }
        limiterGain_ = gain;
    }
    rendered_ += frames;
    for (auto& callback : ended)
        if (callback)
            callback(true);
}
