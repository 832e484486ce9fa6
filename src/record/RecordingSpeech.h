#pragma once
// Speech for a recording: Open JTalk runs to completion inside speak(), and its
// sound starts on the mixer's speech voice at that very moment of the recording's
// clock (which stands still meanwhile).
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "sound/AudioEngine.h"
#include "sound/SpeechEngine.h"

class OpenJTalkEngine;

class RecordingSpeech final : public SpeechEngine {
public:
    // nullptr when Open JTalk, its dictionary or a voice is missing (speech unavailable).
    static std::unique_ptr<RecordingSpeech> create(AudioEngine& mixer, const QString& settingsDir);
    // Speech counts as available but nothing is synthesised (recordings without sound).
    static std::unique_ptr<RecordingSpeech> createSilent(AudioEngine& mixer, const QString& settingsDir);
    ~RecordingSpeech() override;

    void stop() override;
    void speak(const QString& text) override;
    bool query() override { return false; }
    void adjust(QWidget*, const QString&) override {}

    // Texts that Open JTalk could not speak, for the tool to report.
    int failures() const { return failures_; }

    // One announcement as heard: from its first to its last sample that is not
    // silence (or to where it was cut off), on the mixer's clock.
    struct Cue {
        std::int64_t firstSample = 0;
        std::int64_t endSample = 0;   // one past the last
        QString text;
    };
    // The text a cue shows (the announcement as written); by default what is spoken.
    void setShownText(std::function<QString()> shown) { shown_ = std::move(shown); }
    // The cues over by now (the mixer's position), in order; each is handed out once.
    std::vector<Cue> takeCues();

private:
    RecordingSpeech(AudioEngine& mixer, std::unique_ptr<OpenJTalkEngine> voice, bool silent);
    PcmPtr synthesise(const QString& text);

    void closeCue(std::int64_t at);

    AudioEngine& mixer_;
    std::unique_ptr<OpenJTalkEngine> voice_;
    std::function<QString()> shown_;
    std::optional<Cue> playing_;
    std::vector<Cue> over_;
    bool silent_ = false;
    int failures_ = 0;
    // Announcements repeat along a route; a few stay ready.
    QHash<QString, PcmPtr> cache_;
    static constexpr int kCached = 32;
};
