/*
 * Tests the settings dialog that a double click on a fare digit opens. The fixture starts a
 * simulator in a temporary folder and gives digits 1 to 6 distinct values; a test then emits the
 * panel's double click signal while a ModalCatcher stands ready to answer the dialog. Afterwards
 * the digits and the console's enabled state are read back.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ModalCatcher.h"
#include "TestSimulator.h"
#include "app/Simulator.h"
#include "console/frmCtl.h"
#include "controls/digit/M_Degit.h"
#include "panel/Form1.h"

namespace {

class DigitSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = startTestSimulator(dir.path());
        // Digit i shows 100 * i + 5, so 105 to 605. As no two are equal, a dialog that copied the
        // value along with the settings would be noticed.
        for (int i = 1; i <= 6; ++i)
            digit(i)->setValue(QVariant(100 * i + 5));
    }
    M_Degit* digit(int i) { return sim->panel().Degit[std::size_t(i)]; }
    void doubleClick(int i) { Q_EMIT sim->panel().Degit_DblClick(i); }

    QTemporaryDir dir;
    std::unique_ptr<Simulator> sim;
};

} // namespace

TEST_F(DigitSettingsTest, ConfirmingGivesAllSixFareDigitsTheSameSettings)
{
    digit(3)->setZeroMode(2);
    digit(3)->setShift(1);
    digit(3)->setFillZero(3);
    // The timer can fire only while an event loop runs, which here is the dialog's own. The flag
    // therefore records the console's state during the dialog, and |= keeps a single disabled
    // sighting.
    bool consoleDisabledMeanwhile = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { consoleDisabledMeanwhile |= !sim->console().isEnabled(); });
    probe.start(1);
    {
        ModalCatcher ok;
        doubleClick(3);
        ASSERT_EQ(ok.seen().size(), 1u);
    }
    EXPECT_TRUE(consoleDisabledMeanwhile);
    EXPECT_TRUE(sim->console().isEnabled());
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(digit(i)->ZeroMode(), 2) << i;
        EXPECT_EQ(digit(i)->Shift(), 1) << i;
        EXPECT_EQ(digit(i)->FillZero(), 3) << i;
        EXPECT_EQ(digit(i)->Value().toInt(), 100 * i + 5) << i;
    }
    // Index 0 and the time digits lie outside the group of six and must keep their defaults.
    EXPECT_EQ(sim->panel().Degit[0]->ZeroMode(), 0);
    EXPECT_EQ(sim->panel().TimeDegit[0]->Shift(), 0);
}

TEST_F(DigitSettingsTest, CancellingChangesNoOtherDigit)
{
    digit(2)->setZeroMode(1);
    {
        ModalCatcher cancel({}, ModalCatcher::Answer::Reject);
        doubleClick(5);
        ASSERT_EQ(cancel.seen().size(), 1u);
    }
    EXPECT_TRUE(sim->console().isEnabled());
    EXPECT_EQ(digit(2)->ZeroMode(), 1);
    EXPECT_EQ(digit(5)->ZeroMode(), 0);
}

TEST_F(DigitSettingsTest, ADigitWithoutUserSetOpensNothing)
{
    digit(4)->setUserSet(false);
    ModalCatcher catcher;
    doubleClick(4);
    QCoreApplication::processEvents();
    EXPECT_TRUE(catcher.seen().empty());
    EXPECT_TRUE(sim->console().isEnabled());
}
