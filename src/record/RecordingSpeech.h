#pragma once
// Speech for a recording: Open JTalk runs to completion inside speak(), and its
// sound starts on the mixer's speech voice at that very moment of the recording's
// clock (which stands still meanwhile).
#include <QHash>
#include <QString>
#include <memory>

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

private:
    RecordingSpeech(AudioEngine& mixer, std::unique_ptr<OpenJTalkEngine> voice, bool silent);
    PcmPtr synthesise(const QString& text);

    AudioEngine& mixer_;
    std::unique_ptr<OpenJTalkEngine> voice_;
    bool silent_ = false;
    int failures_ = 0;
    // Announcements repeat along a route; a few stay ready.
    QHash<QString, PcmPtr> cache_;
    static constexpr int kCached = 32;
};
