#pragma once
// The voice adjustment dialog: voice file, speed, pitch, volume and a test.
#include <QDialog>

#include "sound/VoiceSettings.h"

class QDoubleSpinBox;
class QLineEdit;
class QPushButton;

class VoiceAdjustDialog : public QDialog {
    Q_OBJECT
public:
    VoiceAdjustDialog(const VoiceSettings& settings, QWidget* parent = nullptr);

    VoiceSettings settings() const;
    void setSettings(const VoiceSettings& settings);

    QLineEdit* voiceEdit() const { return voice_; }
    QDoubleSpinBox* speedBox() const { return speed_; }
    QDoubleSpinBox* pitchBox() const { return pitch_; }
    QDoubleSpinBox* volumeBox() const { return volume_; }
    QPushButton* testButton() const { return test_; }

    static QString testText();

Q_SIGNALS:
    // The test button: speak testText() with these values.
    void testRequested(const VoiceSettings& settings);

private:
    void browse();

    QLineEdit* voice_;
    QDoubleSpinBox* speed_;
    QDoubleSpinBox* pitch_;
    QDoubleSpinBox* volume_;
    QPushButton* test_;
};
