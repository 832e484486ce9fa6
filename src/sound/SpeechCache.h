#pragma once
// Synthesised speech kept on disk ($XDG_CACHE_HOME/FD-630/speech, else
// ~/.cache/FD-630/speech), one WAV per line of text and voice, so an announcement
// heard before, or synthesised in the background after its route was set, starts
// at once. Bounded in size: the least recently used files go first.
#include <QMutex>
#include <QString>

#include "sound/AudioEngine.h"
#include "sound/VoiceSettings.h"

class SpeechCache {
public:
    static constexpr qint64 kDefaultMaxBytes = 64LL * 1024 * 1024;

    // folder empty: the user's cache folder above. An unusable folder gives a cache that
    // keeps nothing.
    explicit SpeechCache(const QString& folder = {}, qint64 maxBytes = kDefaultMaxBytes);

    static QString defaultFolder();
    QString folder() const { return folder_; }

    // The file name a line has for a voice (its text, the dictionary and every voice value).
    static QString key(const QString& line, const VoiceSettings& voice, const QString& dictionary);

    bool contains(const QString& key) const;
    // The decoded sound; nullptr when not cached (or unreadable, then removed).
    PcmPtr load(const QString& key);
    // Takes the WAV at wavPath into the cache (moved, or copied across file systems),
    // then trims the cache to its bound. False when it could not be kept.
    bool store(const QString& key, const QString& wavPath);

    qint64 sizeOnDisk() const;

private:
    void trim();

    QString folder_;
    qint64 maxBytes_;
    mutable QMutex mutex_;  // the background synthesis stores while the GUI thread loads
};
