#pragma once
// The panel's "録画開始…" / "録画停止": asks for a file and records the panel and
// the mixer live, with the console's red dot and the time recorded meanwhile,
// and the announcements heard as subtitles beside the video. The console's
// actions are logged all along; "操作を保存..." on the console writes them as a
// script for fd-record, and `--log-actions FILE` keeps them in FILE.
#include <QObject>
#include <QString>
#include <optional>

class ActionLog;
class AudioEngine;
class Form1;
class LiveRecorder;
class QTimer;
class frmCtl;

class PanelRecording : public QObject {
    Q_OBJECT
public:
    // A child of the panel; a recording still running is finished when it goes.
    struct Files {
        QString actionLog;      // --log-actions: kept up to date, written at the end
        QString settingsFile;   // the simulator's, named in the script's header
    };
    PanelRecording(Form1& panel, frmCtl& console, AudioEngine& mixer, Files files = {});
    ~PanelRecording() override;

    void start();
    void stop();
    LiveRecorder& recorder() { return *recorder_; }
    ActionLog& actionLog() { return *log_; }

    // "操作を保存...": asks for a file and writes the script of the session.
    void saveActions();
    // The script of the session up to now, or, after a live recording, up to its
    // end (the header says where in it the recording began).
    QString actionScript() const;
    // Writes --log-actions' file now; false (reported on stderr) when it cannot be.
    bool writeActionLog();

    // The file name with the extension of the dialog's filter when it has none of ours.
    static QString withExtension(const QString& path, const QString& filter);
    // What an encoder's error means, for the message box.
    static QString reasonInJapanese(const QString& error);

private:
    void showError(const QString& text);
    void recordingChanged(bool on);

    Form1& panel_;
    frmCtl& console_;
    LiveRecorder* recorder_ = nullptr;
    ActionLog* log_ = nullptr;
    Files files_;
    QTimer* logWrite_ = nullptr;
    QTimer* clockShown_ = nullptr;
    struct Take {
        qint64 startMs = 0;
        std::optional<qint64> endMs;   // none while it runs
        QString path;
    };
    std::optional<Take> take_;
    QString lastLogError_;
};
