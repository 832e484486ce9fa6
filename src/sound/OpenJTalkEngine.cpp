#include "sound/OpenJTalkEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "sound/AudioEngine.h"
#include "sound/SoundDecoder.h"
#include "sound/VoiceAdjustDialog.h"

using namespace Qt::StringLiterals;

namespace {

QString firstInstalledVoice()
{
    const QString preferred = OpenJTalkEngine::defaultVoice();
    if (QFileInfo(preferred).isFile())
        return preferred;
    QDirIterator it(QStringLiteral("/usr/share/hts-voice"), {QStringLiteral("*.htsvoice")}, QDir::Files,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

QString number(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

QString OpenJTalkEngine::defaultDictionary()
{
    return QStringLiteral("/var/lib/mecab/dic/open-jtalk/naist-jdic");
}

QString OpenJTalkEngine::defaultVoice()
{
    return QStringLiteral("/usr/share/hts-voice/nitech-jp-atr503-m001/nitech_jp_atr503_m001.htsvoice");
}

std::unique_ptr<OpenJTalkEngine> OpenJTalkEngine::create(AudioEngine& engine, const QString& settingsDir,
                                                         const QString& modelName)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("open_jtalk"));
    if (program.isEmpty())
        return nullptr;
    const QString dictionary = defaultDictionary();
    if (!QFileInfo(dictionary + QStringLiteral("/sys.dic")).isFile())
        return nullptr;
    const QString installedVoice = firstInstalledVoice();
    const QString model = modelName.isEmpty()
                              ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                              : modelName;
    const QString iniPath = settingsDir.isEmpty() ? QString()
                                                  : QDir(settingsDir).filePath(model + QStringLiteral(".voice.ini"));
    std::unique_ptr<OpenJTalkEngine> speech(
        new OpenJTalkEngine(engine, program, dictionary, iniPath, installedVoice));
    // A remembered voice that has since gone is replaced by an installed one.
    if (!QFileInfo(speech->voice_.voiceFile).isFile())
        speech->voice_.voiceFile = installedVoice;
    if (speech->voice_.voiceFile.isEmpty() || !speech->tempDir_.isValid())
        return nullptr;
    return speech;
}

OpenJTalkEngine::OpenJTalkEngine(AudioEngine& engine, QString program, QString dictionary, QString iniPath,
                                 QString defaultVoice)
    : engine_(engine),
      program_(std::move(program)),
      dictionary_(std::move(dictionary)),
      iniPath_(std::move(iniPath)),
      voice_(VoiceSettings::load(iniPath_, defaultVoice)),
      defaultVoice_(std::move(defaultVoice))
{
}

OpenJTalkEngine::~OpenJTalkEngine()
{
    cancelSynthesis();
    engine_.stop(AudioEngine::kSpeechVoice);
}

void OpenJTalkEngine::setVoiceSettings(const VoiceSettings& voice)
{
    voice_ = voice;
    voice_.save(iniPath_);
}

QStringList OpenJTalkEngine::arguments(const VoiceSettings& voice, const QString& wavPath) const
{
    return {QStringLiteral("-x"), dictionary_,          QStringLiteral("-m"), voice.voiceFile,
            QStringLiteral("-r"), number(voice.speed),  QStringLiteral("-fm"), number(voice.pitch),
            QStringLiteral("-g"), number(voice.volume), QStringLiteral("-ow"), wavPath};
}

void OpenJTalkEngine::cancelSynthesis()
{
    if (!process_)
        return;
    QProcess* process = process_;
    process_ = nullptr;
    process->disconnect(this);
    // Reaped when it has gone, so the GUI thread never waits for it.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    if (process->state() == QProcess::NotRunning)
        process->deleteLater();
    else
        process->kill();
}

void OpenJTalkEngine::stop()
{
    cancelSynthesis();
    engine_.stop(AudioEngine::kSpeechVoice);
}

void OpenJTalkEngine::speak(const QString& text)
{
    speakWith(text, voice_);
}

void OpenJTalkEngine::speakWith(const QString& text, const VoiceSettings& voice)
{
    stop();
    const QString wavPath = tempDir_.filePath(QStringLiteral("speech%1.wav").arg(++serial_));
    auto* process = new QProcess(this);
    process_ = process;
    connect(process, &QProcess::finished, this, [this, process, wavPath](int exitCode, QProcess::ExitStatus status) {
        onFinished(process, wavPath, status == QProcess::NormalExit && exitCode == 0);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, wavPath](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onFinished(process, wavPath, false);
    });
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(program_, arguments(voice, wavPath));
    if (process_ != process)
        return;
    // open_jtalk speaks each input line into the same file in turn; one line keeps one WAV.
    QString line = text;
    line.replace(u"\r\n"_s, u" "_s).replace(u'\r', u' ').replace(u'\n', u' ');
    process->write(line.toUtf8() + '\n');
    process->closeWriteChannel();
}

void OpenJTalkEngine::onFinished(QProcess* process, const QString& wavPath, bool ok)
{
    process->deleteLater();
    if (process != process_) {
        QFile::remove(wavPath);
        return;
    }
    process_ = nullptr;
    PcmPtr pcm = ok ? SoundDecoder::decodeSndfile(wavPath) : nullptr;
    QFile::remove(wavPath);
    if (!pcm) {
        Q_EMIT speechFailed();
        return;
    }
    const qint64 frames = pcm->frames();
    engine_.play(AudioEngine::kSpeechVoice, std::move(pcm));
    Q_EMIT speechStarted(frames);
}

void OpenJTalkEngine::adjust(QWidget* owner, const QString& title)
{
    VoiceAdjustDialog dialog(voice_, owner);
    dialog.setWindowTitle(title);
    connect(&dialog, &VoiceAdjustDialog::testRequested, this,
            [this](const VoiceSettings& trial) { speakWith(VoiceAdjustDialog::testText(), trial); });
    const bool accepted = dialog.exec() == QDialog::Accepted;
    stop();
    if (accepted) {
        VoiceSettings chosen = dialog.settings();
        if (!QFileInfo(chosen.voiceFile).isFile())
            chosen.voiceFile = voice_.voiceFile;
        setVoiceSettings(chosen);
    }
}
