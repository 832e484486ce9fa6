#include "app/PanelRecording.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "console/frmCtl.h"
#include "panel/Form1.h"
#include "platform/MessageBox.h"
#include "record/LiveRecorder.h"
#include "record/MediaEncoder.h"

PanelRecording::PanelRecording(Form1& panel, frmCtl& console, AudioEngine& mixer)
    : QObject(&panel), panel_(panel), console_(console), recorder_(new LiveRecorder([&panel] { return panel.panelImage(1); }, mixer, this))
{
    connect(&panel_, &Form1::recordStartRequested, this, &PanelRecording::start);
    connect(&panel_, &Form1::recordStopRequested, this, &PanelRecording::stop);
    connect(recorder_, &LiveRecorder::recordingChanged, this, [this](bool on) {
        panel_.setRecording(on);
        console_.setRecordingMark(on);
    });
    connect(recorder_, &LiveRecorder::failed, this, [this](const QString&) {
        showError(QStringLiteral("録画を続けられませんでした。"));
    });
}

PanelRecording::~PanelRecording()
{
    // Finished here, while the mixer is still there.
    delete recorder_;
    recorder_ = nullptr;
}

void PanelRecording::start()
{
    if (recorder_->isRecording())
        return;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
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
    if (!recorder_->start(path))
        showError(QStringLiteral("録画を始められませんでした。"));
}

QString PanelRecording::withExtension(const QString& path, const QString& filter)
{
    if (MediaEncoder::containerFor(path))
        return path;
    // A bare name takes the kind of file chosen in the dialog: "(*.mp4)" gives ".mp4".
    const qsizetype star = filter.indexOf(QStringLiteral("(*."));
    const QString ext = star >= 0 ? filter.mid(star + 2).chopped(1) : QStringLiteral(".webm");
    return path + (MediaEncoder::containerFor(QStringLiteral("a") + ext) ? ext : QStringLiteral(".webm"));
}

void PanelRecording::stop()
{
    if (!recorder_->isRecording())
        return;
    if (!recorder_->stop())
        showError(QStringLiteral("録画を保存できませんでした。"));
}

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
    if (!recorder_->path().isEmpty())
        text += QStringLiteral("\r\n") + QDir::toNativeSeparators(recorder_->path());
    text += QStringLiteral("\r\n") + reasonInJapanese(error);
    messageBox(&panel_, MessageIcon::Critical, QStringLiteral("録画"), text);
}
