/*
 * Mixes a fixed set of voices into stereo float buffers and keeps an output running only while
 * there is something to mix. play() and append() fill a voice under mutex_ and call wake(), which
 * sets flags under control_; runDevice() or runClock() sleeps on those flags. render() reports
 * back through silent_ when no voice is left, which starts the idle countdown. Where both locks
 * are needed, mutex_ is taken before control_, and end callbacks run with neither held.
 */
#include "sound/AudioEngine.h"
#include "sound/AlsaQuiet.h"
#include "sound/SdlLibrary.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// About 50 ms for the limiter to recover after a loud passage.
const float kRelease = 1.0f - std::exp(-1.0f / (0.05f * float(AudioEngine::kSampleRate)));

} // namespace

AudioEngine::AudioEngine() : voices_(kVoiceCount)
{
    // An engine without output is driven by render(): nothing to choose.
    chosen_ = true;
}

AudioEngine::~AudioEngine()
{
    {
        // Set under control_, so the output thread cannot test the flag, miss the change and then
        // sleep for good.
        std::lock_guard lock(control_);
        shutdown_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

std::unique_ptr<AudioEngine> AudioEngine::openDefault(int idleStopMs)
{
    auto engine = openDefaultLater(idleStopMs);
    engine->start();
    return engine;
}

std::unique_ptr<AudioEngine> AudioEngine::openDefaultLater(int idleStopMs)
{
    auto engine = std::make_unique<AudioEngine>();
    // The constructor has marked the choice as made; taking that back makes output() wait for the
    // thread begun by start(). Calling output() before start() on the owning thread would block
    // for good.
    engine->chosen_ = false;
    engine->idleStopMs_ = std::max(idleStopMs, 0);
    engine->startLater_ = true;
    return engine;
}

void AudioEngine::start()
{
    if (!startLater_)
        return;
    startLater_ = false;
    // Probing the drivers can take a tenth of a second (SDL's ALSA hot-plug
    // thread is joined when no card answers): not on the caller's time.
    thread_ = std::thread([this] { runDevice(); });
}

std::unique_ptr<AudioEngine> AudioEngine::openSilentClock(int idleStopMs)
{
    auto engine = std::make_unique<AudioEngine>();
    engine->idleStopMs_ = std::max(idleStopMs, 0);
    engine->startClock();
    return engine;
}

AudioEngine::Output AudioEngine::output() const
{
    std::unique_lock lock(control_);
    changed_.wait(lock, [this] { return chosen_ || shutdown_; });
    return output_;
}

void AudioEngine::setOutput(Output kind)
{
    {
        std::lock_guard lock(control_);
        output_ = kind;
        chosen_ = true;
    }
    changed_.notify_all();
}

void AudioEngine::startClock()
{
    setOutput(Output::Clock);
    thread_ = std::thread([this] { runClock(); });
}

void AudioEngine::runClock()
{
    std::vector<float> sink(std::size_t(kBufferFrames) * kChannels);
    // 480 frames at 48000 a second make 10000 microseconds per buffer.
    const auto period = std::chrono::microseconds(std::int64_t(kBufferFrames) * 1000000 / kSampleRate);
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lock(control_);
    running_ = true;
    while (!shutdown_) {
        if (silent_) {
            // A moment of silence, then sleep until the next sound.
            const auto idle = std::chrono::milliseconds(idleStopMs_);
            if (!changed_.wait_for(lock, idle, [this] { return shutdown_ || !silent_ || wanted_; })) {
                running_ = false;
                changed_.wait(lock, [this] { return shutdown_ || !silent_ || wanted_; });
                running_ = true;
            }
            // Left set, it would end the next idle wait at once.
            wanted_ = false;
            if (shutdown_)
                break;
            // The old schedule lies in the past by now: after 5 seconds asleep, some 500 buffers
            // would be mixed without a pause to catch up.
            next = std::chrono::steady_clock::now();
        }
        // render() takes control_ itself and the mutex is not recursive, so holding it here would
        // deadlock.
        lock.unlock();
        render(sink.data(), kBufferFrames);
        next += period;
        std::this_thread::sleep_until(next);
        lock.lock();
    }
    running_ = false;
}

AudioEngine::Output AudioEngine::chooseDevice()
{
    const SdlLibrary* sdl = SdlLibrary::get();
    if (!sdl) {
        qInfo("audio: SDL unavailable, mixing silently on a clock of our own");
        return Output::Clock;
    }
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    silenceAlsaErrors();
    // SDL picks its driver when the audio subsystem is initialised, so a failed open shuts the
    // subsystem down again to let the next attempt pick another. sdlAudioInit_ tells runDevice()
    // whether there is an initialisation to undo.
    auto tryDriver = [this, sdl](Output kind) {
        if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        sdlAudioInit_ = true;
        if (openDevice(kind))
            return true;
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
        sdlAudioInit_ = false;
        return false;
    };
    if (tryDriver(Output::Device)) {
        qInfo("audio: SDL driver %s", sdl->GetCurrentAudioDriver());
        return Output::Device;
    }
    // No sound card (CI, a bare server): the dummy driver keeps real-time pace.
    // Override priority, so a stray SDL_AUDIODRIVER cannot stand in its way.
    sdl->SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    const bool dummy = tryDriver(Output::Dummy);
    sdl->ResetHint(SDL_HINT_AUDIODRIVER);
    if (dummy) {
        qInfo("audio: no sound device, SDL dummy driver (silent, real-time)");
        return Output::Dummy;
    }
    qInfo("audio: SDL unavailable, mixing silently on a clock of our own");
    return Output::Clock;
}

bool AudioEngine::openDevice(Output)
{
    const SdlLibrary* sdl = SdlLibrary::get();
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = kBufferFrames;
    want.callback = &AudioEngine::sdlCallback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The null name asks for the default device. The final 0 allows no changes of format, so SDL
    // converts where the hardware differs and render() keeps getting 48 kHz stereo float.
    const SDL_AudioDeviceID id = sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0)
        return false;
    device_ = id;
    sdl->PauseAudioDevice(id, 0);
    return true;
}

void AudioEngine::closeDevice()
{
    // Zero means no device, so runDevice() can call this again at its end after an idle close.
    if (device_ != 0)
        SdlLibrary::get()->CloseAudioDevice(device_);
    device_ = 0;
}

void AudioEngine::runDevice()
{
    const Output kind = chooseDevice();
    if (kind == Output::Clock) {
        setOutput(kind);
        runClock();
        if (const SdlLibrary* sdl = SdlLibrary::get())
            sdl->TLSCleanup();
        return;
    }
    setOutput(kind);
    std::unique_lock lock(control_);
    bool open = true;
    running_ = true;
    while (!shutdown_) {
        if (open) {
            changed_.wait(lock, [this] { return shutdown_ || silent_; });
            if (shutdown_)
                break;
            // Sounds often follow one another: stop only after a moment of silence.
            const auto idle = std::chrono::milliseconds(idleStopMs_);
            // Watches silent_ and not wanted_, which may still be set from a sound that has
            // already ended.
            if (changed_.wait_for(lock, idle, [this] { return shutdown_ || !silent_; }))
                continue;
            // Cleared before the lock is dropped: a sound handed in while the device closes sets
            // it again, and the next turn of the loop reopens. Clearing it after closing would
            // lose that wake-up.
            wanted_ = false;
            lock.unlock();
            // Not under control_: closing waits for SDL's thread, whose mixing takes it.
            closeDevice();
            lock.lock();
            open = false;
            running_ = false;
        } else {
            changed_.wait(lock, [this] { return shutdown_ || wanted_; });
            if (shutdown_)
                break;
            wanted_ = false;
            // Opening can be slow and starts a callback that takes control_ in render(), so the
            // lock is not held across it.
            lock.unlock();
            open = openDevice(kind);
            lock.lock();
            if (!open) {
                // The device went away: keep time on our own clock so sounds still end.
                qInfo("audio: the output device no longer opens, mixing silently on a clock of our own");
                output_ = Output::Clock;
                lock.unlock();
                // Returns only at shutdown, hence the break. It locks control_ itself; the lock is
                // taken back for the clean-up below.
                runClock();
                lock.lock();
                break;
            }
            running_ = true;
        }
    }
    running_ = false;
    lock.unlock();
    closeDevice();
    const SdlLibrary* sdl = SdlLibrary::get();
    if (sdlAudioInit_)
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
    // SDL keeps per-thread data (its error text) for threads it did not start.
    sdl->TLSCleanup();
}

void AudioEngine::wake()
{
    {
        std::lock_guard lock(control_);
        // Clearing silent_ cancels an idle countdown in progress, while wanted_ reopens an output
        // that has already stopped.
        silent_ = false;
        wanted_ = true;
    }
    changed_.notify_all();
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
    // Both outlive the lock below, so the old sound's callback runs after mutex_ is released and
    // may itself call play() or stop() without deadlock.
    EndCallback previous;
    PcmPtr released;
    {
        std::lock_guard lock(mutex_);
        Voice& v = voices_[std::size_t(voice)];
        previous = std::move(v.onEnd);
        released = std::move(v.pcm);
        v.pcm = std::move(pcm);
        v.queued.clear();
        v.position = 0;
        v.onEnd = std::move(onEnd);
    }
    // Only after the voice is filled: woken earlier, a mix in between could find no voice and set
    // silent_ again, and the output could close on the new sound.
    wake();
    if (previous)
        previous(false);
}

bool AudioEngine::append(int voice, PcmPtr pcm, EndCallback onEnd)
{
    if (voice < 0 || voice >= kVoiceCount || !pcm || pcm->frames() == 0)
        return false;
    {
        std::lock_guard lock(mutex_);
        Voice& v = voices_[std::size_t(voice)];
        // render() clears pcm under the same lock in which it takes the end callback, so a sound
        // either joins the run before its end or starts a new one.
        if (v.pcm) {
            v.queued.push_back(std::move(pcm));
            return false;
        }
        v.pcm = std::move(pcm);
        v.position = 0;
        v.onEnd = std::move(onEnd);
    }
    wake();
    return true;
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
        // Queued sounds go with the current one. The output is not told; the next mix finds the
        // voice empty and reports it.
        v.queued.clear();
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
    // Callbacks collected here are called once the locks are gone, so they may call back into the
    // engine.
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
            std::int64_t done = 0;
            // Example: one sound has 100 frames left and the buffer holds 480. The first pass
            // mixes 100, and the queued sound goes on from frame 100. If a sound ends exactly with
            // the buffer, the next one moves up with n = 0 and is heard from the following buffer.
            for (;;) {
                const std::int64_t left = v.pcm->frames() - v.position;
                const std::int64_t n = std::min<std::int64_t>(left, frames - done);
                const float* src = v.pcm->samples.data() + v.position * kChannels;
                float* dst = out + done * kChannels;
                for (std::int64_t k = 0; k < n * kChannels; ++k)
                    dst[k] += src[k];
                v.position += n;
                done += n;
                if (v.position < v.pcm->frames() || v.queued.empty())
                    break;
                // The next queued sound goes on in the same buffer.
                released[i] = std::move(v.pcm);
                v.pcm = std::move(v.queued.front());
                v.queued.pop_front();
                v.position = 0;
            }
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
        // One gain serves both channels, which keeps the stereo balance. Example: gain 1 and a
        // peak of 1.96 give 0.98 / 1.96 = 0.5 on that very frame; quieter frames then each win
        // back about 1/2400 of the distance to 1, so after 2400 of them (50 ms) the gain is near
        // 0.82.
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
        // Told while the voices are still locked, so a sound handed in meanwhile
        // cannot be taken for silence.
        const bool none = std::none_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.pcm != nullptr; });
        bool changed = false;
        {
            std::lock_guard control(control_);
            changed = none != silent_;
            silent_ = none;
        }
        if (changed)
            changed_.notify_all();
    }
    rendered_ += frames;
    {
        // The tap gets the limited signal and runs under tapMutex_, so it must not call setTap()
        // itself.
        std::lock_guard lock(tapMutex_);
        if (tap_)
            tap_(out, frames);
    }
    for (auto& callback : ended)
        if (callback)
            callback(true);
}

// Waits for a tap call in progress; once this returns, the previous tap is not called again.
void AudioEngine::setTap(Tap tap)
{
    std::lock_guard lock(tapMutex_);
    tap_ = std::move(tap);
}
