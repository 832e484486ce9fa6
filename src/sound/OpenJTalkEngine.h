#pragma once
// Speech by Open JTalk run as a child process; the WAV it writes plays on the
// mixer's speech voice. A text is synthesised line by line (SpeechSentences):
// speaking starts after the first line, the others follow on the voice without a
// gap. Lines are kept in a cache on disk, and the announcements of a route are
// synthesised in the background as soon as it is set (prepare), so a press of
// "送り" usually finds its speech ready.
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>

#include "sound/AudioEngine.h"
#include "sound/SpeechCache.h"
#include "sound/SpeechEngine.h"
#include "sound/SpeechRuntimeDir.h"
#include "sound/VoiceSettings.h"

class QProcess;
class SpeechPrefetcher;

class OpenJTalkEngine : public QObject, public SpeechEngine {
    Q_OBJECT
public:
    static QString defaultDictionary();  // /var/lib/mecab/dic/open-jtalk/naist-jdic
    static QString defaultVoice();       // the nitech m001 voice

    // Where the temporary WAVs and the cache go (empty: the user's runtime and cache folders).
    struct Folders {
        QString runtimeBase;
        QString cache;
    };

    // nullptr when open_jtalk, the dictionary or a voice is missing. The voice
    // settings live in <settingsDir>/<modelName>.voice.ini (modelName defaults to
    // the executable's base name).
    static std::unique_ptr<OpenJTalkEngine> create(AudioEngine& engine, const QString& settingsDir,
                                                   const QString& modelName = {}, const Folders& folders = {});
    ~OpenJTalkEngine() override;

    void stop() override;
    void speak(const QString& text) override;
    bool query() override { return false; }
    void adjust(QWidget* owner, const QString& title) override;
    // Synthesises the texts into the cache in the background; a new call replaces the last.
    void prepare(const QStringList& texts) override;
    // Told when the speech voice has played the text's last line out.
    void setOnEnded(Ended ended) override { ended_ = std::move(ended); }

    const VoiceSettings& voiceSettings() const { return voice_; }
    // Kept in the engine's own file; false (with why) when that could not be written.
    bool setVoiceSettings(const VoiceSettings& voice, SafeFile::Error* error = nullptr);
    QString settingsFile() const { return iniPath_; }

    // Speaks with other voice values (the adjustment dialog's test).
    void speakWith(const QString& text, const VoiceSettings& voice);

    // The whole text synthesised at once, blocking (for callers on a virtual clock, such
    // as a recording); cached lines are reused. nullptr when a line cannot be synthesised.
    PcmPtr synthesise(const QString& text, const VoiceSettings& voice);

    // open_jtalk's arguments for one synthesis into wavPath.
    QStringList arguments(const VoiceSettings& voice, const QString& wavPath) const;

    QString runtimeFolder() const { return runtime_.path(); }
    SpeechCache& cache() { return cache_; }
    bool prefetchIdle() const;

Q_SIGNALS:
    // The first line's WAV has started on the speech voice; frames at the mixer's rate.
    void speechStarted(qint64 frames);
    // Every line of the text is on the speech voice (playing or queued); frames in all.
    void speechComplete(qint64 frames);
    // Synthesis failed (the process could not run or wrote no usable WAV).
    void speechFailed();

private:
    OpenJTalkEngine(AudioEngine& engine, QString program, QString dictionary, QString iniPath,
                    QString defaultVoice, const Folders& folders);
    void cancelSynthesis();
    void advance();
    void queue(PcmPtr pcm);
    // The speech voice's end callback for a run of lines that play without a gap.
    AudioEngine::EndCallback whenDry(unsigned run);
    void voiceDry(unsigned run);
    void ended(bool spoken);
    void onFinished(QProcess* process, const QString& wavPath, bool ok);
    // One line into the cache, blocking; false when cancelled or failed.
    bool synthesiseLine(const QString& line, const VoiceSettings& voice, const std::atomic<bool>* cancelled,
                        const QString& wavName);

    AudioEngine& engine_;
    QString program_;
    QString dictionary_;
    QString iniPath_;
    VoiceSettings voice_;
    SpeechRuntimeDir runtime_;
    SpeechCache cache_;
    QProcess* process_ = nullptr;
    unsigned serial_ = 0;     // names the GUI thread's WAV files
    unsigned jobSerial_ = 0;  // the text being spoken; a stop or a new text moves it on
    QString defaultVoice_;

    // The text being spoken: its lines, the next one to put on the voice.
    struct Job {
        QStringList lines;
        VoiceSettings voice;
        qsizetype next = 0;
        qint64 frames = 0;
        bool active = false;
        bool endUntold = false;   // spoken or speaking, its end not told yet
    } job_;
    Ended ended_;
    // Each start of the voice from silence is a run; only the latest run's end counts.
    unsigned run_ = 0;
    struct DryRelay;
    std::shared_ptr<DryRelay> dryRelay_;
    QStringList prepared_;
    std::atomic<unsigned> backgroundSerial_{0};
    std::unique_ptr<SpeechPrefetcher> prefetcher_;
};
