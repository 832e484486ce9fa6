#pragma once
// The panel's "録画開始…" / "録画停止": asks for a file and records the panel and
// the mixer live, with the console's red dot meanwhile.
#include <QObject>
#include <QString>

class AudioEngine;
class Form1;
class LiveRecorder;
class frmCtl;

class PanelRecording : public QObject {
    Q_OBJECT
public:
    // A child of the panel; a recording still running is finished when it goes.
    PanelRecording(Form1& panel, frmCtl& console, AudioEngine& mixer);
    ~PanelRecording() override;

    void start();
    void stop();
    LiveRecorder& recorder() { return *recorder_; }

    // The file name with the extension of the dialog's filter when it has none of ours.
    static QString withExtension(const QString& path, const QString& filter);
    // What an encoder's error means, for the message box.
    static QString reasonInJapanese(const QString& error);

private:
    void showError(const QString& text);

    Form1& panel_;
    frmCtl& console_;
    LiveRecorder* recorder_ = nullptr;
};
