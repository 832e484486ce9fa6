#pragma once
// Speech by Open JTalk run as a child process; the WAV it writes plays on the
// mixer's speech voice.
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "sound/SpeechEngine.h"
#include "sound/VoiceSettings.h"

class AudioEngine;
class QProcess;

class OpenJTalkEngine : public QObject, public SpeechEngine {
    Q_OBJECT
public:
    static QString defaultDictionary();  // /var/lib/mecab/dic/open-jtalk/naist-jdic
    static QString defaultVoice();       // the nitech m001 voice

    // nullptr when open_jtalk, the dictionary or a voice is missing. The voice
    // settings live in <settingsDir>/<modelName>.voice.ini (modelName defaults to
    // the executable's base name).
    static std::unique_ptr<OpenJTalkEngine> create(AudioEngine& engine, const QString& settingsDir,
                                                   const QString& modelName = {});
    ~OpenJTalkEngine() override;

    void stop() override;
    void speak(const QString& text) override;
    bool query() override { return false; }
    void adjust(QWidget* owner, const QString& title) override;

    const VoiceSettings& voiceSettings() const { return voice_; }
    void setVoiceSettings(const VoiceSettings& voice);
    QString settingsFile() const { return iniPath_; }

    // Speaks with other voice values (the adjustment dialog's test).
    void speakWith(const QString& text, const VoiceSettings& voice);

    // open_jtalk's arguments for one synthesis into wavPath.
    QStringList arguments(const VoiceSettings& voice, const QString& wavPath) const;

Q_SIGNALS:
    // The synthesised WAV has started on the speech voice; frames at the mixer's rate.
    void speechStarted(qint64 frames);
    // Synthesis failed (the process could not run or wrote no usable WAV).
    void speechFailed();

private:
    OpenJTalkEngine(AudioEngine& engine, QString program, QString dictionary, QString iniPath,
                    QString defaultVoice);
    void cancelSynthesis();
    void onFinished(QProcess* process, const QString& wavPath, bool ok);

    AudioEngine& engine_;
    QString program_;
    QString dictionary_;
    QString iniPath_;
    VoiceSettings voice_;
    QTemporaryDir tempDir_;
    QProcess* process_ = nullptr;
    unsigned serial_ = 0;
    QString defaultVoice_;
};
