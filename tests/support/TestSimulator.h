#pragma once
// A simulator for tests: no audio device, no speech unless given, quitting does nothing,
// started up as the program starts.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "app/Simulator.h"
#include "console/SequenceTimer.h"

// Runs every timed step at once.
class ImmediateTimer : public SequenceTimer {
public:
    void singleShot(int, QObject*, std::function<void()> step) override { step(); }
};

// Keeps timed steps until the test fires them.
class FakeSequenceTimer : public SequenceTimer {
public:
    void singleShot(int ms, QObject*, std::function<void()> step) override
    {
        pending.push_back({ms, std::move(step)});
    }
    void fireAll()
    {
        auto steps = std::move(pending);
        pending.clear();
        for (auto& s : steps)
            s.second();
    }
    std::vector<std::pair<int, std::function<void()>>> pending;
};

// A speech engine that writes what it is asked into a log ("stop" for a stop).
class SpeechLog : public SpeechEngine {
public:
    explicit SpeechLog(std::vector<QString>& log) : log_(log) {}
    void stop() override { log_.push_back(QStringLiteral("stop")); }
    void speak(const QString& text) override { log_.push_back(text); }
    bool query() override { return false; }
    void adjust(QWidget*, const QString&) override {}

private:
    std::vector<QString>& log_;
};

// audio: where the simulator's sounds are mixed (rendered by the test), else a fresh engine.
inline std::unique_ptr<Simulator> startTestSimulator(
    const QString& settingsFolder, SequenceTimer* timer = nullptr,
    std::function<std::unique_ptr<SpeechEngine>()> speech = {}, std::function<void()> quit = {},
    std::unique_ptr<AudioEngine> audio = {})
{
    Simulator::Options o;
    o.settingsFolder = settingsFolder;
    o.sequenceTimer = timer;
    o.audio = audio ? std::move(audio) : std::make_unique<AudioEngine>();
    o.speechFactory = speech ? std::move(speech) : [] { return std::unique_ptr<SpeechEngine>(); };
    o.quit = quit ? std::move(quit) : [] {};
    auto sim = std::make_unique<Simulator>(std::move(o));
    sim->Form1_Load();
    return sim;
}
