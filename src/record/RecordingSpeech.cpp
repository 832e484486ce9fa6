#include "record/RecordingSpeech.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "sound/OpenJTalkEngine.h"
#include "sound/SoundDecoder.h"

namespace {

constexpr int kSynthesisTimeoutMs = 60000;

} // namespace

std::unique_ptr<RecordingSpeech> RecordingSpeech::create(AudioEngine& mixer, const QString& settingsDir)
{
    std::unique_ptr<OpenJTalkEngine> voice = OpenJTalkEngine::create(mixer, settingsDir, QStringLiteral("FD-630"));
    if (!voice)
        return nullptr;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("open_jtalk"));
    return std::unique_ptr<RecordingSpeech>(new RecordingSpeech(mixer, std::move(voice), program, false));
}

std::unique_ptr<RecordingSpeech> RecordingSpeech::createSilent(AudioEngine& mixer, const QString& settingsDir)
{
    std::unique_ptr<RecordingSpeech> s = create(mixer, settingsDir);
    if (s)
        s->silent_ = true;
    return s;
}

RecordingSpeech::RecordingSpeech(AudioEngine& mixer, std::unique_ptr<OpenJTalkEngine> voice, QString program,
                                 bool silent)
    : mixer_(mixer), voice_(std::move(voice)), program_(std::move(program)), silent_(silent)
{
}

RecordingSpeech::~RecordingSpeech() = default;

void RecordingSpeech::stop()
{
    mixer_.stop(AudioEngine::kSpeechVoice);
}

void RecordingSpeech::speak(const QString& text)
{
    stop();
    if (silent_ || text.trimmed().isEmpty())
        return;
    PcmPtr pcm = synthesise(text);
    if (!pcm) {
        ++failures_;
        return;
    }
    mixer_.play(AudioEngine::kSpeechVoice, std::move(pcm));
}

PcmPtr RecordingSpeech::synthesise(const QString& text)
{
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
    const auto cached = cache_.constFind(line);
    if (cached != cache_.constEnd())
        return *cached;
    QTemporaryDir dir;
    if (!dir.isValid())
        return nullptr;
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program_, voice_->arguments(voice_->voiceSettings(), wav));
    if (!process.waitForStarted())
        return nullptr;
    // open_jtalk speaks each input line into the same file in turn; one line keeps one WAV.
    process.write(line.toUtf8() + '\n');
    process.closeWriteChannel();
    if (!process.waitForFinished(kSynthesisTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return nullptr;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return nullptr;
    PcmPtr pcm = SoundDecoder::decodeSndfile(wav);
    if (!pcm)
        return nullptr;
    if (cache_.size() >= kCached)
        cache_.clear();
    cache_.insert(line, pcm);
    return pcm;
}
