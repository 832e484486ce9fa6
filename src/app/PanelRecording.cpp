/*
 * Ties the panel's record and stop requests to the live recorder, and keeps the console's actions
 * as a script. A request asks for a file and starts the recorder; the windows' marks and the time
 * span in take_ follow the recorder's own change signal, not the request. That span later decides
 * which part of the session a saved script covers. When a log file was named, it is rewritten
 * whole soon after new actions and when the application quits.
 */
#include "app/PanelRecording.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>

#include "console/frmCtl.h"
#include "core/SafeFile.h"
#include "panel/Form1.h"
#include "platform/MessageBox.h"
#include "record/ActionLog.h"
#include "record/LiveRecorder.h"
#include "record/MediaEncoder.h"
#include "sound/AudioEngine.h"
#include "sound/mdlM_Tape.h"

namespace {

// --log-actions' file follows the actions within this time.
constexpr int kLogWriteDelayMs = 1000;

} // namespace

// The panel owns this object, which in turn owns the recorder, the log and the timers. Console and
// mixer are only referred to, and the callbacks set up here use them, so they must outlive it.
PanelRecording::PanelRecording(Form1& panel, frmCtl& console, AudioEngine& mixer, Files files)
    : QObject(&panel), panel_(panel), console_(console),
      recorder_(new LiveRecorder([&panel] { return panel.panelImage(1); }, mixer, this)),
      log_(new ActionLog(console, this)), files_(std::move(files))
{
    log_->setSettingsFile(files_.settingsFile);
    connect(&panel_, &Form1::recordStartRequested, this, &PanelRecording::start);
    connect(&panel_, &Form1::recordStopRequested, this, &PanelRecording::stop);
    connect(recorder_, &LiveRecorder::recordingChanged, this, &PanelRecording::recordingChanged);
    // The signal's text is not used, as showError() asks the recorder for the reason.
    connect(recorder_, &LiveRecorder::failed, this, [this](const QString&) {
        showError(QStringLiteral("録画を続けられませんでした。"));
    });
    // The announcement heard now: the speech voice sounds, the tape's current text.
    recorder_->setSpoken([&console, &mixer]() -> std::optional<QString> {
        const mdlM_Tape* tape = console.tape();
        // The tape is asked for at each call, because it may be null; no value means that nothing
        // is being spoken.
        if (!tape || !mixer.isPlaying(AudioEngine::kSpeechVoice))
            return std::nullopt;
        return tape->TapeText(tape->TapeCurrent());
    });
    clockShown_ = new QTimer(this);
    clockShown_->setInterval(250);
    // The time is polled, and recordingChanged() lets this timer run only while a recording lasts.
    connect(clockShown_, &QTimer::timeout, this, [this] { console_.setRecordingElapsed(recorder_->elapsedMs()); });
    console_.addContextMenuExtra([this](QMenu& menu) {
        menu.addSeparator();
        QAction* save = menu.addAction(QStringLiteral("操作を保存..."));
        connect(save, &QAction::triggered, this, &PanelRecording::saveActions);
    });
    if (!files_.actionLog.isEmpty()) {
        logWrite_ = new QTimer(this);
        logWrite_->setSingleShot(true);
        logWrite_->setInterval(kLogWriteDelayMs);
        connect(logWrite_, &QTimer::timeout, this, &PanelRecording::writeActionLog);
        // Each action starts the single shot anew, so a burst ends in one write: actions at 0, 400
        // and 900 ms are written at 1900 ms.
        connect(log_, &ActionLog::added, logWrite_, qOverload<>(&QTimer::start));
        // Actions still waiting for the timer would be lost at a quit without this write.
        connect(qApp, &QCoreApplication::aboutToQuit, this, &PanelRecording::writeActionLog);
        // Written at once, so that a path that cannot be written shows at the start and not after
        // the first action.
        writeActionLog();
    }
}

PanelRecording::~PanelRecording()
{
    // Finished here, while the mixer is still there.
    delete recorder_;
    recorder_ = nullptr;
    if (logWrite_)
        writeActionLog();
}

void PanelRecording::recordingChanged(bool on)
{
    panel_.setRecording(on);
    console_.setRecordingMark(on);
    console_.setRecordingElapsed(0);
    if (on) {
        // Replaces the previous take. Its times are on the log's clock, so that they fit the
        // script's; the end stays unset while the recording runs.
        take_ = Take{log_->nowMs(), std::nullopt, recorder_->path()};
        clockShown_->start();
    } else {
        clockShown_->stop();
        // Only the first end counts; a repeated stop signal does not move it.
        if (take_ && !take_->endMs)
            take_->endMs = log_->nowMs();
    }
}

QString PanelRecording::actionScript() const
{
    if (!take_)
        return log_->script(log_->nowMs());
    // A take from 12 s to 47 s, saved at 90 s, gives a script that ends at 47 s; while it is still
    // being recorded, the end is the present moment.
    const qint64 end = take_->endMs.value_or(log_->nowMs());
    const QString note = QStringLiteral("The live recording %1: the session from its start, recorded from %2 s "
                                        "(\"start\") to %3 s.")
                             .arg(QDir::toNativeSeparators(take_->path), ActionLog::seconds(take_->startMs),
                                  ActionLog::seconds(end));
    return log_->script(end, note, take_->startMs);
}

bool PanelRecording::writeActionLog()
{
    if (files_.actionLog.isEmpty() || !recorder_)
        return true;
    // This write includes what a pending timer was waiting to save.
    if (logWrite_)
        logWrite_->stop();
    SafeFile::Error error;
    if (SafeFile::write(files_.actionLog, log_->script(log_->nowMs()).toUtf8(), &error)) {
        // Forgotten after a success, so the same error is told again should it come back.
        lastLogError_.clear();
        return true;
    }
    // Said once, not at every action.
    if (error.text() != lastLogError_)
        std::fprintf(stderr, "%s: --log-actions %s\n", qUtf8Printable(QCoreApplication::applicationName()),
                     qUtf8Printable(error.text()));
    lastLogError_ = error.text();
    return false;
}

void PanelRecording::saveActions()
{
    // A take in "/v/run.webm" makes the dialog offer "/v/run.txt". Without a take, or when its
    // folder has gone, the home folder is offered.
    QString folder = take_ ? QFileInfo(take_->path).absolutePath() : QString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString base = take_ ? QFileInfo(take_->path).completeBaseName()
                               : QStringLiteral("FD-630-%1").arg(QDateTime::currentDateTime().toString(
                                     QStringLiteral("yyyyMMdd-HHmmss")));
    QString path = QFileDialog::getSaveFileName(&console_, QStringLiteral("操作の保存先"),
                                                QDir(folder).filePath(base + QStringLiteral(".txt")),
                                                QStringLiteral("操作スクリプト (*.txt);;すべてのファイル (*)"));
    if (path.isEmpty())
        return;
    // "run" becomes "run.txt", while "run.log" keeps its suffix.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    SafeFile::Error error;
    if (!SafeFile::write(path, actionScript().toUtf8(), &error)) {
        qWarning("actions: %s", qUtf8Printable(error.text()));
        messageBox(&console_, MessageIcon::Critical, QStringLiteral("操作を保存"),
                   QStringLiteral("操作を保存できませんでした。\r\n%1\r\n%2")
                       .arg(QDir::toNativeSeparators(path), reasonInJapanese(error.reason)));
    }
}

void PanelRecording::start()
{
    if (recorder_->isRecording())
        return;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // The system may name no folder for films, or one that was never created.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString suggested = QDir(folder).filePath(
        QStringLiteral("FD-630-%1.webm").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    const QStringList filters{QStringLiteral("WebM 動画 (*.webm)"), QStringLiteral("MP4 動画 (*.mp4)"),
                              QStringLiteral("GIF アニメーション (*.gif)"), QStringLiteral("アニメーション PNG (*.png)")};
    QString chosenFilter;
    QString path = QFileDialog::getSaveFileName(&panel_, QStringLiteral("録画の保存先"), suggested,
                                                filters.join(QStringLiteral(";;")), &chosenFilter);
    if (path.isEmpty())
        return;
    path = withExtension(path, chosenFilter);
    // Nothing more to do on success: the recorder's signal leads to recordingChanged(), which sets
    // the marks and the take.
    if (!recorder_->start(path))
        showError(QStringLiteral("録画を始められませんでした。"));
}

QString PanelRecording::withExtension(const QString& path, const QString& filter)
{
    // A suffix that names a known container wins over the filter chosen in the dialog. An unknown
    // one is not replaced; the new one is added behind it.
    if (MediaEncoder::containerFor(path))
        return path;
    // A bare name takes the kind of file chosen in the dialog: "(*.mp4)" gives ".mp4".
    const qsizetype star = filter.indexOf(QStringLiteral("(*."));
    // star is the place of "(", so star + 2 skips "(*" and leaves ".mp4)", from which chopped(1)
    // takes the bracket. This needs filters with a single pattern at their end, as start() lists
    // them.
    const QString ext = star >= 0 ? filter.mid(star + 2).chopped(1) : QStringLiteral(".webm");
    // The extension is tried on a made-up name such as "a.mp4"; one that containerFor() does not
    // know falls back to WebM.
    return path + (MediaEncoder::containerFor(QStringLiteral("a") + ext) ? ext : QStringLiteral(".webm"));
}

void PanelRecording::stop()
{
    if (!recorder_->isRecording())
        return;
    if (!recorder_->stop())
        showError(QStringLiteral("録画を保存できませんでした。"));
}

// Looks for pieces of the English error text, and the first match wins: "No space left on device"
// gives the sentence about the full disk. The wording matters, since a message phrased differently
// falls through to the general last sentence.
QString PanelRecording::reasonInJapanese(const QString& error)
{
    if (error.contains(QStringLiteral("No space left")))
        return QStringLiteral("ディスクの空きがありません。");
    if (error.contains(QStringLiteral("Permission denied")) || error.contains(QStringLiteral("Read-only")))
        return QStringLiteral("このフォルダーには書き込めません。");
    if (error.contains(QStringLiteral("folder does not exist")))
        return QStringLiteral("フォルダーがありません。");
    if (error.contains(QStringLiteral("encoder module")) || error.contains(QStringLiteral("FFmpeg")))
        return QStringLiteral("動画を作る部品がありません。");
    return QStringLiteral("書き込めませんでした。");
}

void PanelRecording::showError(const QString& what)
{
    // The file and why, in the simulator's language; the details go to the log.
    const QString error = recorder_->errorString();
    if (!error.isEmpty())
        qWarning("recording: %s", qUtf8Printable(error));
    QString text = what;
    // The path is left out when the recorder has none to name.
    if (!recorder_->path().isEmpty())
        text += QStringLiteral("\r\n") + QDir::toNativeSeparators(recorder_->path());
    // An empty error matches none of the known texts, so the box still gives the general reason.
    text += QStringLiteral("\r\n") + reasonInJapanese(error);
    messageBox(&panel_, MessageIcon::Critical, QStringLiteral("録画"), text);
}
