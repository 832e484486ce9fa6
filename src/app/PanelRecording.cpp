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
    connect(recorder_, &LiveRecorder::failed, this, [this](const QString& e) {
        showError(QStringLiteral("録画を続けられませんでした。\r\n") + e);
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
    QString path = QFileDialog::getSaveFileName(
        &panel_, QStringLiteral("録画の保存先"), suggested,
        QStringLiteral("WebM 動画 (*.webm);;MP4 動画 (*.mp4);;GIF アニメーション (*.gif);;アニメーション PNG (*.png)"));
    if (path.isEmpty())
        return;
    if (!MediaEncoder::containerFor(path))
        path += QStringLiteral(".webm");
    if (!recorder_->start(path))
        showError(QStringLiteral("録画を始められませんでした。\r\n") + recorder_->errorString());
}

void PanelRecording::stop()
{
    if (!recorder_->isRecording())
        return;
    if (!recorder_->stop())
        showError(QStringLiteral("録画を保存できませんでした。\r\n") + recorder_->errorString());
}

void PanelRecording::showError(const QString& text)
{
    messageBox(&panel_, MessageIcon::Critical, QStringLiteral("録画"), text);
}
