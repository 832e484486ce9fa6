#pragma once
// Synthesises lines of speech ahead of need on a thread of the lowest priority:
// after a route is set, its announcements, so that a press of "送り" finds them
// ready. A new list replaces the old one and cancels the line in progress.
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "sound/VoiceSettings.h"

class SpeechPrefetcher {
public:
    // Makes one line ready (into the cache); returns early when cancelled turns true.
    using Synthesise = std::function<void(const QString& line, const VoiceSettings& voice,
                                          const std::atomic<bool>& cancelled)>;

    explicit SpeechPrefetcher(Synthesise synthesise);
    ~SpeechPrefetcher();
    SpeechPrefetcher(const SpeechPrefetcher&) = delete;
    SpeechPrefetcher& operator=(const SpeechPrefetcher&) = delete;

    // Replaces what is waiting (an empty list just cancels).
    void prefetch(const QStringList& lines, const VoiceSettings& voice);
    void cancel() { prefetch({}, {}); }
    // True when nothing waits or runs (for tests and benchmarks).
    bool idle() const;

private:
    void run();

    Synthesise synthesise_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    QStringList pending_;
    VoiceSettings voice_;
    bool busy_ = false;
    bool quit_ = false;
    std::atomic<bool> cancelled_{false};
    std::thread thread_;
};
