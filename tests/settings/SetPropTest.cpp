/*
 * Checks that SetProp() carries the values in the settings store to the panel's widgets. Each case
 * writes store fields, in one of them also picking a console option, calls SetProp(), then reads
 * labels, style sheets or grabbed pixels. The fixture starts a new simulator on an empty temporary
 * folder for each case, so no settings pass from one to the next.
 */
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSimulator.h"
#include "app/Simulator.h"
#include "console/frmCtl.h"
#include "controls/digit/M_Degit.h"
#include "controls/stopname/ChimeiCtl_B.h"
#include "panel/Form1.h"
#include "settings/SettingsStore.h"
#include "sound/AudioEngine.h"

namespace {

class SetPropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = startTestSimulator(dir.path());
    }
    // Declared before sim and therefore destroyed after it, so the folder outlives the simulator
    // that uses it.
    QTemporaryDir dir;
    std::unique_ptr<Simulator> sim;
};

int countColour(const QImage& img, const QColor& c)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += QColor(img.pixel(x, y)) == c;
    return n;
}

} // namespace

TEST_F(SetPropTest, RowFollowsCheck1AndNumbering)
{
    Form1& panel = sim->panel();
    SettingsStore& s = sim->settings();
    s.Combo2 = 1;
    s.Check2 = 1;
    sim->SetProp();
    EXPECT_TRUE(panel.lblSeiriNum[1]->isHidden());
    // Numbering starts at 00 with these settings, so label 6, five further on, reads 05 below.
    EXPECT_EQ(panel.lblSeiriNum[1]->text(), QStringLiteral("００"));   // numbered even while hidden
    s.Check1 = 1;
    sim->SetProp();
    EXPECT_FALSE(panel.lblSeiriNum[6]->isHidden());
    EXPECT_EQ(panel.lblSeiriNum[6]->text(), QStringLiteral("０５"));
}

TEST_F(SetPropTest, TicketColourIsTheCurrentBacklightModesOnly)
{
    SettingsStore& s = sim->settings();
    // Red sits in the low byte, so 0xFF0000 is blue, "#0000ff" in a style sheet. The console's
    // Option4[2] picks the third colour, Option4[0] the first.
    s.Command5 = {0x0000FF, 0x00FF00, 0xFF0000};
    sim->console().Option4[2]->setChecked(true);
    sim->SetProp();
    EXPECT_TRUE(sim->panel().lblSeiriNum[3]->styleSheet().contains(QStringLiteral("#0000ff")));
    sim->console().Option4[0]->setChecked(true);
    sim->SetProp();
    EXPECT_TRUE(sim->panel().lblSeiriNum[3]->styleSheet().contains(QStringLiteral("#ff0000")));
}

TEST_F(SetPropTest, NewBackgroundWipesTheStopNameAndDigitsTakeTheColours)
{
    Form1& panel = sim->panel();
    SettingsStore& s = sim->settings();
    panel.ChimeiCtl->setForeColor(0x00FFFF);
    panel.ChimeiCtl->SetChimei(QStringLiteral("駅前"));
    const QColor dot = toQColor(0x00FFFF);
    // Fatal on failure: with no name drawn, the later count of 0 would prove nothing.
    ASSERT_GT(countColour(panel.ChimeiCtl->grab().toImage(), dot), 20);
    s.Command9 = {0x400000, 0x00FF00};
    s.Command8 = {0x000000, 0x303030, 0x00FF00};
    sim->SetProp();
    const QImage after = panel.ChimeiCtl->grab().toImage();
    EXPECT_EQ(countColour(after, dot), 0);
    EXPECT_EQ(countColour(after, toQColor(0x00FF00)), 0);   // the new dot colour only for later names
    EXPECT_EQ(panel.Degit[4]->BackColor(), 0x000000u);
    EXPECT_EQ(panel.TimeDegit[1]->DegitForeColor(), 0x00FF00u);
    EXPECT_EQ(panel.ChimeiCtl->BackColor(), 0x400000u);
}
