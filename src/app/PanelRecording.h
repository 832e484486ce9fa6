#pragma once
// The panel's "録画開始…" / "録画停止": asks for a file and records the panel and
// the mixer live, with the console's red dot meanwhile.
#include <QObject>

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

private:
    void showError(const QString& text);

    Form1& panel_;
    frmCtl& console_;
    LiveRecorder* recorder_ = nullptr;
};
