/*
 * Speaks text through the open_jtalk program, one sentence line at a time, on the mixer's speech
 * voice. speakWith() sets up a job, advance() takes each line from the cache or starts a process
 * for it, onFinished() collects the WAV, and queue() hands the sound to the mixer. The mixer
 * reports a dry voice on its own thread; whenDry() posts that to voiceDry(), which decides whether
 * the speech is over. jobSerial_, process_ and run_ expose late events of an earlier speech.
 * synthesise() blocks for a whole text, while prepare() fills the cache in the background.
 */
#include "sound/OpenJTalkEngine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include "platform/MessageBox.h"
#include "sound/SoundDecoder.h"
#include "sound/SpeechPrefetcher.h"
#include "sound/SpeechSentences.h"
#include "sound/VoiceAdjustDialog.h"

namespace {

constexpr int kSynthesisTimeoutMs = 60000;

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

// The mixer's thread tells through here that the speech voice ran dry; cut loose when
// the engine goes, so a late report finds nobody rather than a deleted engine.
struct OpenJTalkEngine::DryRelay {
    // Held while the destructor clears engine and while a callback posts to it, so the engine
    // cannot go between the test and the post.
    std::mutex mutex;
    OpenJTalkEngine* engine = nullptr;
};

QString OpenJTalkEngine::defaultDictionary()
{
    return QStringLiteral("/var/lib/mecab/dic/open-jtalk/naist-jdic");
}

QString OpenJTalkEngine::defaultVoice()
{
    return QStringLiteral("/usr/share/hts-voice/nitech-jp-atr503-m001/nitech_jp_atr503_m001.htsvoice");
}

std::unique_ptr<OpenJTalkEngine> OpenJTalkEngine::create(AudioEngine& engine, const QString& settingsDir,
                                                         const QString& modelName, const Folders& folders)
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
    // For a model named demo this is demo.voice.ini. Without a settings folder the path stays
    // empty, and setVoiceSettings() then counts as saved.
    const QString iniPath = settingsDir.isEmpty() ? QString()
                                                  : QDir(settingsDir).filePath(model + QStringLiteral(".voice.ini"));
    std::unique_ptr<OpenJTalkEngine> speech(
        new OpenJTalkEngine(engine, program, dictionary, iniPath, installedVoice, folders));
    // A remembered voice that has since gone is replaced by an installed one.
    if (!QFileInfo(speech->voice_.voiceFile).isFile())
        speech->voice_.voiceFile = installedVoice;
    if (speech->voice_.voiceFile.isEmpty() || !speech->runtime_.isValid())
        return nullptr;
    return speech;
}

// Members are initialised in the order the class declares them: iniPath_ has to come before
// voice_, which reads it, and voice_ before defaultVoice_, which moves the parameter away.
OpenJTalkEngine::OpenJTalkEngine(AudioEngine& engine, QString program, QString dictionary, QString iniPath,
                                 QString defaultVoice, const Folders& folders)
    : engine_(engine),
      program_(std::move(program)),
      dictionary_(std::move(dictionary)),
      iniPath_(std::move(iniPath)),
      voice_(VoiceSettings::load(iniPath_, defaultVoice)),
      runtime_(folders.runtimeBase),
      cache_(folders.cache),
      defaultVoice_(std::move(defaultVoice)),
      dryRelay_(std::make_shared<DryRelay>())
{
    dryRelay_->engine = this;
}

OpenJTalkEngine::~OpenJTalkEngine()
{
    {
        std::lock_guard lock(dryRelay_->mutex);
        dryRelay_->engine = nullptr;
    }
    prefetcher_.reset();  // joins the background thread before the folders go
    cancelSynthesis();
    // The voice's callback gets finished == false and does nothing. The AudioEngine must outlive
    // this object.
    engine_.stop(AudioEngine::kSpeechVoice);
}

bool OpenJTalkEngine::setVoiceSettings(const VoiceSettings& voice, SafeFile::Error* error)
{
    voice_ = voice;
    const bool saved = voice_.save(iniPath_, error) || iniPath_.isEmpty();
    // The cache is keyed by the voice: what was prepared is prepared again with the new one.
    if (!prepared_.isEmpty())
        prepare(prepared_);
    return saved;
}

QStringList OpenJTalkEngine::arguments(const VoiceSettings& voice, const QString& wavPath) const
{
    // No input file is named, so open_jtalk reads the text from standard input; each caller writes
    // one line and closes the channel.
    return {QStringLiteral("-x"), dictionary_,          QStringLiteral("-m"), voice.voiceFile,
            QStringLiteral("-r"), number(voice.speed),  QStringLiteral("-fm"), number(voice.pitch),
            QStringLiteral("-g"), number(voice.volume), QStringLiteral("-ow"), wavPath};
}

void OpenJTalkEngine::cancelSynthesis()
{
    job_ = Job{};
    ++jobSerial_;
    if (!process_)
        return;
    QProcess* process = process_;
    process_ = nullptr;
    // Comes before kill(), so the abandoned process no longer reaches onFinished().
    process->disconnect(this);
    // Reaped when it has gone, so the GUI thread never waits for it.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // A process that fails to start sends no finished signal, and one that is not running now may
    // send nothing more, so each case needs its own deletion.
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
    // A voiceDry() call already posted for the old run no longer matches, so a stop does not call
    // ended_.
    ++run_;
    engine_.stop(AudioEngine::kSpeechVoice);
}

void OpenJTalkEngine::speak(const QString& text)
{
    speakWith(text, voice_);
}

void OpenJTalkEngine::speakWith(const QString& text, const VoiceSettings& voice)
{
    stop();
    job_.lines = SpeechSentences::split(text);
    job_.voice = voice;
    job_.active = true;
    job_.endUntold = true;
    advance();
}

// Puts the job's lines on the voice in order: a cached one at once (the next one after the
// event loop has run, so a long text never holds the window), a missing one by a process.
void OpenJTalkEngine::advance()
{
    if (!job_.active || process_)
        return;
    if (job_.next >= job_.lines.size()) {
        job_.active = false;
        // Emitted when the last line has been handed over, not when it has been heard; ended()
        // follows from voiceDry().
        if (job_.next > 0)
            Q_EMIT speechComplete(job_.frames);
        else
            ended(true);   // nothing to say is said at once
        return;
    }
    const QString& line = job_.lines[job_.next];
    if (PcmPtr pcm = cache_.load(SpeechCache::key(line, job_.voice, dictionary_))) {
        // Counted before queue(), whose speechStarted signal may start another speech: counting
        // afterwards would skip a line of the new job.
        ++job_.next;
        queue(std::move(pcm));
        QTimer::singleShot(0, this, [this, serial = jobSerial_] {
            if (serial == jobSerial_)
                advance();
        });
        return;
    }
    // A fresh number for each process keeps a cancelled one that is still dying from writing into
    // the next one's file.
    const QString wavPath = runtime_.filePath(QStringLiteral("speech%1.wav").arg(++serial_));
    auto* process = new QProcess(this);
    process_ = process;
    connect(process, &QProcess::finished, this, [this, process, wavPath](int exitCode, QProcess::ExitStatus status) {
        onFinished(process, wavPath, status == QProcess::NormalExit && exitCode == 0);
    });
    // A crash is followed by the finished signal, so only a failed start is handled here.
    connect(process, &QProcess::errorOccurred, this, [this, process, wavPath](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onFinished(process, wavPath, false);
    });
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(program_, arguments(job_.voice, wavPath));
    // start() may report a failed start before it returns. onFinished() has then cleared process_
    // and replaced the job that line refers to.
    if (process_ != process)
        return;
    process->write(line.toUtf8() + '\n');
    process->closeWriteChannel();
}

// Each unbroken stretch of sound is a run. Example with run_ at 7: the first line plays as run 8;
// a second line that arrives in time is appended, its callback for 9 is dropped and 8 stays
// current. If the voice went dry first, append() starts the line itself and returns true, and run_
// becomes 9. The report for 9 cannot overtake that step, as it comes through the event loop.
void OpenJTalkEngine::queue(PcmPtr pcm)
{
    const qint64 frames = pcm->frames();
    const bool first = job_.frames == 0;
    job_.frames += frames;
    if (first) {
        engine_.play(AudioEngine::kSpeechVoice, std::move(pcm), whenDry(++run_));
        Q_EMIT speechStarted(frames);
    } else if (engine_.append(AudioEngine::kSpeechVoice, std::move(pcm), whenDry(run_ + 1))) {
        ++run_;   // the voice ran dry before this line was ready: a new run
    }
}

AudioEngine::EndCallback OpenJTalkEngine::whenDry(unsigned run)
{
    return [relay = dryRelay_, run](bool finished) {
        if (!finished)
            return;   // stopped or replaced from here: no end of the speech's own
        std::lock_guard lock(relay->mutex);
        if (OpenJTalkEngine* engine = relay->engine)
            QMetaObject::invokeMethod(engine, [engine, run] { engine->voiceDry(run); }, Qt::QueuedConnection);
    };
}

void OpenJTalkEngine::voiceDry(unsigned run)
{
    // A later run plays, or lines are still to come (a gap while one is synthesised).
    if (run != run_ || !job_.endUntold || job_.next < job_.lines.size())
        return;
    ended(true);
}

void OpenJTalkEngine::ended(bool spoken)
{
    // Cleared first, because the callback may start a new speech, whose own flag must stay set.
    job_.endUntold = false;
    if (ended_)
        ended_(spoken);
}

void OpenJTalkEngine::onFinished(QProcess* process, const QString& wavPath, bool ok)
{
    process->deleteLater();
    if (process != process_) {
        QFile::remove(wavPath);
        return;
    }
    process_ = nullptr;
    PcmPtr pcm;
    if (ok) {
        const QString key = SpeechCache::key(job_.lines[job_.next], job_.voice, dictionary_);
        // Through the cache when it takes the file; straight from the file when it cannot.
        pcm = cache_.store(key, wavPath) ? cache_.load(key) : SoundDecoder::decodeSndfile(wavPath);
    }
    QFile::remove(wavPath);
    // One failed line ends the whole job: the lines after it are dropped, and those already handed
    // over play on without a further end report.
    if (!pcm || pcm->frames() == 0) {
        job_ = Job{};
        Q_EMIT speechFailed();
        ended(false);
        return;
    }
    ++job_.next;
    queue(std::move(pcm));
    advance();
}

// Blocks until the line is in the cache, and returns true when it is. It also runs on the
// prefetcher's thread, so it uses a QProcess of its own and leaves job_ and process_ alone. The
// caller picks a WAV name that no other run is using.
bool OpenJTalkEngine::synthesiseLine(const QString& line, const VoiceSettings& voice,
                                     const std::atomic<bool>* cancelled, const QString& wavName)
{
    const QString key = SpeechCache::key(line, voice, dictionary_);
    if (cache_.contains(key))
        return true;
    const QString wavPath = runtime_.filePath(wavName);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program_, arguments(voice, wavPath));
    if (!process.waitForStarted())
        return false;
    process.write(line.toUtf8() + '\n');
    process.closeWriteChannel();
    QDeadlineTimer deadline(kSynthesisTimeoutMs);
    // Waits in 20 ms steps so that a cancel or the 60 s deadline is noticed; the state test ends
    // the loop for a process that finished between two waits.
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(20)) {
        if ((cancelled && *cancelled) || deadline.hasExpired()) {
            process.kill();
            process.waitForFinished();
            QFile::remove(wavPath);
            return false;
        }
    }
    // Stored only after a normal exit with code 0, so the WAV of a failed run stays out of the
    // cache.
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
                    && cache_.store(key, wavPath);
    QFile::remove(wavPath);
    return ok;
}

// Blocks for the whole text. One line without a result gives up the lot, and a text without lines
// gives nullptr as well.
PcmPtr OpenJTalkEngine::synthesise(const QString& text, const VoiceSettings& voice)
{
    auto whole = std::make_shared<PcmBuffer>();
    for (const QString& line : SpeechSentences::split(text)) {
        const QString key = SpeechCache::key(line, voice, dictionary_);
        PcmPtr pcm;
        if (synthesiseLine(line, voice, nullptr, QStringLiteral("now%1.wav").arg(++serial_)))
            pcm = cache_.load(key);
        if (!pcm) {
            // Without a usable cache: the line's own WAV.
            const QString wavPath = runtime_.filePath(QStringLiteral("direct%1.wav").arg(++serial_));
            QProcess process;
            process.setStandardOutputFile(QProcess::nullDevice());
            process.start(program_, arguments(voice, wavPath));
            if (process.waitForStarted()) {
                process.write(line.toUtf8() + '\n');
                process.closeWriteChannel();
                if (process.waitForFinished(kSynthesisTimeoutMs) && process.exitCode() == 0)
                    pcm = SoundDecoder::decodeSndfile(wavPath);
                else
                    process.kill();
            }
            QFile::remove(wavPath);
        }
        if (!pcm)
            return nullptr;
        whole->samples.insert(whole->samples.end(), pcm->samples.begin(), pcm->samples.end());
    }
    return whole->samples.empty() ? nullptr : PcmPtr(whole);
}

void OpenJTalkEngine::prepare(const QStringList& texts)
{
    prepared_ = texts;
    QStringList lines;
    for (const QString& text : texts) {
        for (const QString& line : SpeechSentences::split(text)) {
            if (!lines.contains(line))
                lines << line;
        }
    }
    if (!prefetcher_) {
        // Nothing to prepare needs no thread, but an existing prefetcher still gets the empty
        // list.
        if (lines.isEmpty())
            return;
        prefetcher_ = std::make_unique<SpeechPrefetcher>(
            [this](const QString& line, const VoiceSettings& voice, const std::atomic<bool>& cancelled) {
                // Runs on the background thread, hence a counter of its own; the prefix keeps its
                // files apart from those of advance() and synthesise().
                synthesiseLine(line, voice, &cancelled, QStringLiteral("ahead%1.wav").arg(++backgroundSerial_));
            });
    }
    prefetcher_->prefetch(lines, voice_);
}

bool OpenJTalkEngine::prefetchIdle() const
{
    return !prefetcher_ || prefetcher_->idle();
}

void OpenJTalkEngine::adjust(QWidget* owner, const QString& title)
{
    VoiceAdjustDialog dialog(voice_, owner);
    dialog.setWindowTitle(title);
    // A trial is spoken with the dialog's settings and leaves voice_ as it is.
    connect(&dialog, &VoiceAdjustDialog::testRequested, this,
            [this](const VoiceSettings& trial) { speakWith(VoiceAdjustDialog::testText(), trial); });
    const bool accepted = dialog.exec() == QDialog::Accepted;
    stop();
    if (accepted) {
        VoiceSettings chosen = dialog.settings();
        if (!QFileInfo(chosen.voiceFile).isFile())
            chosen.voiceFile = voice_.voiceFile;
        // On failure the chosen voice stays in use for this session; the user only learns that it
        // was not stored.
        if (SafeFile::Error failure; !setVoiceSettings(chosen, &failure))
            messageBox(owner, MessageIcon::Warning, title,
                       QStringLiteral("音声の設定を保存できませんでした。\r\n%1").arg(failure.text()));
    }
}
