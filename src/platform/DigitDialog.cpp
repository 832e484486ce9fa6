/*
 * Lets the user edit three display settings of a digit control in a modal dialog. Call_dlg100
 * builds a DigitDialog from the current values, runs it, and copies the widgets' values back into
 * the caller's variables only when it was accepted. The number of places, keta, sets the upper
 * limits of both spin boxes.
 */
#include "platform/QeltRes.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace {

class DigitDialog : public QDialog {
public:
    // All widgets end up as children of the dialog, which deletes them with itself. A shift or
    // fill outside its range is brought to the nearest limit here, so confirming returns the
    // adjusted number.
    DigitDialog(QWidget* owner, int keta, int zeroMode, int shift, int fillZero)
        : QDialog(owner)
    {
        setWindowTitle(QStringLiteral("デジタル数字の設定"));
        setModal(true);

        auto* zeroBox = new QGroupBox(QStringLiteral("ゼロの表示"), this);
        auto* zeroLayout = new QVBoxLayout(zeroBox);
        const std::array<QString, 4> zeroTexts = {
            QStringLiteral("0と空欄は表示しない"),
            QStringLiteral("0と空欄は0を表示"),
            QStringLiteral("-1は0を表示、0は表示しない"),
            QStringLiteral("-1・0・空欄は0を表示"),
        };
        zeroGroup_ = new QButtonGroup(this);
        // The button's id is the mode number itself, so zeroMode() can hand back checkedId()
        // without a table.
        for (int i = 0; i < 4; ++i) {
            auto* b = new QRadioButton(zeroTexts[std::size_t(i)], zeroBox);
            b->setObjectName(QStringLiteral("optZeroMode%1").arg(i));
            zeroGroup_->addButton(b, i);
            zeroLayout->addWidget(b);
        }
        // A mode outside the four choices leaves no choice marked; OK then keeps it.
        if (auto* b = zeroGroup_->button(zeroMode))
            b->setChecked(true);

        shiftBox_ = new QSpinBox(this);
        shiftBox_->setObjectName(QStringLiteral("spnShift"));
        // One less than the number of places, so a shift leaves at least one place in use: 4
        // places allow a shift of 0 to 3, while the fill below may be 0 to 4. The inner max keeps
        // the range valid when keta is 0.
        shiftBox_->setRange(0, std::max(0, keta - 1));
        shiftBox_->setSuffix(QStringLiteral(" 桁"));
        // Shown instead of the number while the box is at its minimum, 0.
        shiftBox_->setSpecialValueText(QStringLiteral("しない"));
        shiftBox_->setValue(std::clamp(shift, 0, shiftBox_->maximum()));

        fillBox_ = new QSpinBox(this);
        fillBox_->setObjectName(QStringLiteral("spnFillZero"));
        fillBox_->setRange(0, std::max(0, keta));
        fillBox_->setSuffix(QStringLiteral(" 桁"));
        fillBox_->setSpecialValueText(QStringLiteral("しない"));
        fillBox_->setValue(std::clamp(fillZero, 0, fillBox_->maximum()));

        auto* form = new QFormLayout;
        form->addRow(QStringLiteral("桁ずらし（右端を空ける桁数）："), shiftBox_);
        form->addRow(QStringLiteral("ゼロ埋め（0で埋める桁数）："), fillBox_);

        auto* note = new QLabel(QStringLiteral("この数字は%1桁です。").arg(keta), this);

        auto* buttons = new QDialogButtonBox(this);
        auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
        auto* cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
        ok->setObjectName(QStringLiteral("cmdOK"));
        cancel->setObjectName(QStringLiteral("cmdCancel"));
        ok->setDefault(true);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

        auto* layout = new QVBoxLayout(this);
        layout->addWidget(note);
        layout->addWidget(zeroBox);
        layout->addLayout(form);
        layout->addWidget(buttons);
    }

    // checkedId() is -1 while no button is marked, which happens when the incoming mode had no
    // button and the user chose none.
    int zeroMode(int fallback) const
    {
        const int id = zeroGroup_->checkedId();
        return id >= 0 ? id : fallback;
    }
    int shift() const { return shiftBox_->value(); }
    int fillZero() const { return fillBox_->value(); }

private:
    QButtonGroup* zeroGroup_ = nullptr;
    QSpinBox* shiftBox_ = nullptr;
    QSpinBox* fillBox_ = nullptr;
};

} // namespace

std::int32_t Call_dlg100(QWidget* owner, std::int16_t keta, std::int16_t& zeroMode,
                         std::int16_t& shift, std::int16_t& fillZero)
{
    DigitDialog dlg(owner, keta, zeroMode, shift, fillZero);
    if (dlg.exec() != QDialog::Accepted)
        return 0;
    // The caller's mode is its own fallback, so an unknown mode survives OK unchanged.
    zeroMode = std::int16_t(dlg.zeroMode(zeroMode));
    shift = std::int16_t(dlg.shift());
    fillZero = std::int16_t(dlg.fillZero());
    return 1;
}
