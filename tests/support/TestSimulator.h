#pragma once
// A simulator for tests: no audio device, no speech unless given, quitting does nothing,
// started up as the program starts.
#include <QString>
#include <functional>
#include <memory>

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

inline std::unique_ptr<Simulator> startTestSimulator(
    const QString& settingsFolder, SequenceTimer* timer = nullptr,
    std::function<std::unique_ptr<SpeechEngine>()> speech = {}, std::function<void()> quit = {})
{
    Simulator::Options o;
    o.settingsFolder = settingsFolder;
    o.sequenceTimer = timer;
    o.audio = std::make_unique<AudioEngine>();
    o.speechFactory = speech ? std::move(speech) : [] { return std::unique_ptr<SpeechEngine>(); };
    o.quit = quit ? std::move(quit) : [] {};
    auto sim = std::make_unique<Simulator>(std::move(o));
    sim->Form1_Load();
    return sim;
}
