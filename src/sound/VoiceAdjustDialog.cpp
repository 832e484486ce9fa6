/*
 * Shows voice settings in widgets and reads them back from there. The widgets are the only store:
 * setSettings fills them, settings() builds a new value from them, and the test button sends that
 * value out while the dialog stays open. Nothing is saved or spoken here.
 */
#include "sound/VoiceAdjustDialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The box limits a value to its range and rounds it to its decimals, so a speed of 3.0 set from
// outside reads back as 2.0.
QDoubleSpinBox* makeBox(double low, double high, double step, int decimals, QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(low, high);
    box->setSingleStep(step);
    box->setDecimals(decimals);
    return box;
}

} // namespace

// The ranges equal those VoiceSettings::load enforces; change both together, or loaded values will
// be altered on display.
VoiceAdjustDialog::VoiceAdjustDialog(const VoiceSettings& settings, QWidget* parent)
    : QDialog(parent),
      voice_(new QLineEdit(this)),
      speed_(makeBox(0.5, 2.0, 0.1, 2, this)),
      pitch_(makeBox(-12.0, 12.0, 0.5, 1, this)),
      volume_(makeBox(-20.0, 20.0, 1.0, 1, this)),
      test_(new QPushButton(QStringLiteral("テスト"), this))
{
    auto* browse = new QPushButton(QStringLiteral("参照..."), this);
    // Layouts made without a parent are taken over by the layout they are added to.
    auto* voiceRow = new QHBoxLayout;
    voiceRow->addWidget(voice_, 1);
    voiceRow->addWidget(browse);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("声のファイル："), voiceRow);
    form->addRow(QStringLiteral("話す速さ："), speed_);
    form->addRow(QStringLiteral("声の高さ（半音）："), pitch_);
    form->addRow(QStringLiteral("音量（dB）："), volume_);

    voice_->setMinimumWidth(320);
    auto* testRow = new QHBoxLayout;
    testRow->addStretch(1);
    testRow->addWidget(test_);

    // The roles, not the captions, decide which button raises accepted or rejected.
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(testRow);
    layout->addWidget(buttons);

    connect(browse, &QPushButton::clicked, this, &VoiceAdjustDialog::browse);
    // The this-> is needed: inside the constructor plain settings names the parameter. The values
    // are read at the click, so unsaved edits are tested.
    connect(test_, &QPushButton::clicked, this, [this] { Q_EMIT testRequested(this->settings()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    setSettings(settings);
}

QString VoiceAdjustDialog::testText()
{
    return QStringLiteral("次は、駅前です。お降りの方はお知らせください。");
}

VoiceSettings VoiceAdjustDialog::settings() const
{
    VoiceSettings v;
    v.voiceFile = voice_->text();
    v.speed = speed_->value();
    v.pitch = pitch_->value();
    v.volume = volume_->value();
    return v;
}

void VoiceAdjustDialog::setSettings(const VoiceSettings& settings)
{
    voice_->setText(settings.voiceFile);
    speed_->setValue(settings.speed);
    pitch_->setValue(settings.pitch);
    volume_->setValue(settings.volume);
}

void VoiceAdjustDialog::browse()
{
    // The file dialog opens in the folder of the present voice file.
    const QString start = QFileInfo(voice_->text()).absolutePath();
    const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("声のファイル"), start,
                                                        QStringLiteral("HTS voice (*.htsvoice)"));
    // Cancelling returns an empty string, which must not wipe the present path.
    if (!chosen.isEmpty())
        voice_->setText(chosen);
}
