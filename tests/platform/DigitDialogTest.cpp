/*
 * Drives the modal dialog behind Call_dlg100 and checks what it shows, what it writes back and
 * what it returns. The steps for the dialog are handed to whenModal before the call, because
 * Call_dlg100 comes back only once the dialog has closed. Those steps find the controls by object
 * name, inspect or change them and end the dialog, after which the test can look at the return
 * value and the three variables passed by reference. The second argument is the number of places,
 * and it sets the upper limits of both spin boxes.
 */
#include "WhenModal.h"
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>

#include "platform/QeltRes.h"

namespace {

QRadioButton* zeroChoice(QDialog* dlg, int i)
{
    return dlg->findChild<QRadioButton*>(QStringLiteral("optZeroMode%1").arg(i));
}
QSpinBox* shiftBox(QDialog* dlg) { return dlg->findChild<QSpinBox*>(QStringLiteral("spnShift")); }
QSpinBox* fillBox(QDialog* dlg) { return dlg->findChild<QSpinBox*>(QStringLiteral("spnFillZero")); }
QPushButton* button(QDialog* dlg, const char* name)
{
    return dlg->findChild<QPushButton*>(QString::fromLatin1(name));
}

TEST(Call_dlg100, OffersChoicesFittedToThePlaces)
{
    QWidget owner;
    std::int16_t zeroMode = 2, shift = 1, fillZero = 3;
    // Set inside the callback and tested at the end, so the test cannot pass without the dialog's
    // expectations having run.
    bool checked = false;
    whenModal<QDialog>([&](QDialog* dlg) {
        checked = true;
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("デジタル数字の設定"));
        EXPECT_EQ(dlg->parentWidget(), &owner);
        EXPECT_TRUE(dlg->isModal());
        const QString texts[] = {
            QStringLiteral("0と空欄は表示しない"),
            QStringLiteral("0と空欄は0を表示"),
            QStringLiteral("-1は0を表示、0は表示しない"),
            QStringLiteral("-1・0・空欄は0を表示"),
        };
        for (int i = 0; i < 4; ++i) {
            QRadioButton* b = zeroChoice(dlg, i);
            ASSERT_NE(b, nullptr) << i;
            EXPECT_EQ(b->text(), texts[i]);
            EXPECT_EQ(b->isChecked(), i == 2);
        }
        ASSERT_NE(shiftBox(dlg), nullptr);
        ASSERT_NE(fillBox(dlg), nullptr);
        EXPECT_EQ(shiftBox(dlg)->minimum(), 0);
        // The shift can go up to one less than the places, while the zero fill may cover them all:
        // 3 places give 0..2 and 0..3.
        EXPECT_EQ(shiftBox(dlg)->maximum(), 2);
        EXPECT_EQ(shiftBox(dlg)->value(), 1);
        EXPECT_EQ(fillBox(dlg)->minimum(), 0);
        EXPECT_EQ(fillBox(dlg)->maximum(), 3);
        EXPECT_EQ(fillBox(dlg)->value(), 3);
        EXPECT_EQ(button(dlg, "cmdOK")->text(), QStringLiteral("OK"));
        EXPECT_EQ(button(dlg, "cmdCancel")->text(), QStringLiteral("キャンセル"));
        dlg->reject();
    });
    Call_dlg100(&owner, 3, zeroMode, shift, fillZero);
    EXPECT_TRUE(checked);
}

TEST(Call_dlg100, OkWritesTheChoicesAndReturnsOne)
{
    std::int16_t zeroMode = 0, shift = 0, fillZero = 0;
    whenModal<QDialog>([](QDialog* dlg) {
        zeroChoice(dlg, 3)->click();
        // With 4 places, 3 and 4 are the highest values the two boxes take, so they must come back
        // unclamped.
        shiftBox(dlg)->setValue(3);
        fillBox(dlg)->setValue(4);
        button(dlg, "cmdOK")->click();
    });
    EXPECT_EQ(Call_dlg100(nullptr, 4, zeroMode, shift, fillZero), 1);
    EXPECT_EQ(zeroMode, 3);
    EXPECT_EQ(shift, 3);
    EXPECT_EQ(fillZero, 4);
}

TEST(Call_dlg100, CancelLeavesTheValuesAndReturnsZero)
{
    std::int16_t zeroMode = 1, shift = 2, fillZero = 0;
    whenModal<QDialog>([](QDialog* dlg) {
        // All three controls are moved away from their starting values; otherwise a Cancel that
        // wrote them back would go unnoticed.
        zeroChoice(dlg, 0)->click();
        shiftBox(dlg)->setValue(0);
        fillBox(dlg)->setValue(3);
        button(dlg, "cmdCancel")->click();
    });
    EXPECT_EQ(Call_dlg100(nullptr, 3, zeroMode, shift, fillZero), 0);
    EXPECT_EQ(zeroMode, 1);
    EXPECT_EQ(shift, 2);
    EXPECT_EQ(fillZero, 0);
}

TEST(Call_dlg100, OkKeepsAModeOutsideTheChoicesAndFitsTheRest)
{
    // Values stored without fitting (saved form data) may come in out of range.
    std::int16_t zeroMode = -1, shift = 7, fillZero = -2;
    // A mode of -1 matches no radio button, so none is checked and OK hands -1 back. The spin
    // boxes clamp to their limits for 3 places: 7 becomes 2 and -2 becomes 0.
    whenModal<QDialog>([](QDialog* dlg) {
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(zeroChoice(dlg, i)->isChecked());
        button(dlg, "cmdOK")->click();
    });
    EXPECT_EQ(Call_dlg100(nullptr, 3, zeroMode, shift, fillZero), 1);
    EXPECT_EQ(zeroMode, -1);
    EXPECT_EQ(shift, 2);
    EXPECT_EQ(fillZero, 0);
}

TEST(Call_dlg100, SinglePlaceAllowsNoShift)
{
    std::int16_t zeroMode = 0, shift = 0, fillZero = 0;
    whenModal<QDialog>([](QDialog* dlg) {
        EXPECT_EQ(shiftBox(dlg)->maximum(), 0);
        EXPECT_EQ(fillBox(dlg)->maximum(), 1);
        dlg->accept();
    });
    EXPECT_EQ(Call_dlg100(nullptr, 1, zeroMode, shift, fillZero), 1);
}

} // namespace
