/*
 * Plays announcements through the console's "next" and "back" buttons and checks what is spoken,
 * which stop is current and which sound slot plays. The fixture starts a simulator on a temporary
 * folder, then writes a route of four stops and an announcement file with two entries there. A
 * test must call setRoute before it uses the buttons, as "next" is disabled until then. Speech is
 * not heard but logged in spoken, in the order it was asked for.
 */
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSimulator.h"
#include "app/Simulator.h"
#include "console/SequenceTimer.h"
#include "console/frmCtl.h"
#include "core/Cp932.h"
#include "core/DataIo.h"
#include "core/Hy3File.h"
#include "settings/SettingsStore.h"
#include "sound/mdlSndAPI.h"

namespace {

class AnnouncementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = startTestSimulator(dir.path(), &timer, [this] { return std::make_unique<SpeechLog>(spoken); });
        sim->settings().Text2[0] = dir.path();
        sim->settings().Text2[1] = dir.path();

        std::vector<StopRecord> stops(4);
        // Stops are named from 1, while CurrentIndex counts from 0.
        for (int i = 0; i < 4; ++i)
            stops[std::size_t(i)].Chimei = QStringLiteral("停留所%1").arg(i + 1);
        QFile fares(dir.filePath(QStringLiteral("5.hy3")));
        ASSERT_TRUE(fares.open(QIODevice::WriteOnly));
        ASSERT_TRUE(Hy3File::write(fares, stops));
        QFile tape(dir.filePath(QStringLiteral("5tp.csv")));
        ASSERT_TRUE(tape.open(QIODevice::WriteOnly));
        // Each line holds the text, the step flag and the sound flag. Entry 1 moves on one stop
        // without a sound of its own; entry 2 stays and has sound flag 2.
        tape.write(Cp932::encode(QStringLiteral("\"次は、本町です。\",1,0\r\n\"お降りの方は、ボタンでお知らせください。\",0,2\r\n")));
    }

    void setRoute()
    {
        frmCtl& c = sim->console();
        // The 5 is the route and matches 5.hy3 and 5tp.csv.
        for (int k : {10, 5, 11, 1})
            c.CommandButton1_Click(k);
        c.Command1_Click(1);
    }

    // Members are destroyed from the last to the first, so sim goes while the timer and the log it
    // was given still exist.
    QTemporaryDir dir;
    ImmediateTimer timer;
    std::vector<QString> spoken;
    std::unique_ptr<Simulator> sim;
};

} // namespace

TEST_F(AnnouncementTest, NextSpeaksAndStepsByTheStepFlag)
{
    frmCtl& c = sim->console();
    EXPECT_EQ(c.grpM_Tape->title(), QStringLiteral("音合使用可"));
    EXPECT_TRUE(c.grpM_Tape->isEnabled());
    EXPECT_FALSE(c.cmdTapeNext->isEnabled());
    setRoute();
    ASSERT_TRUE(c.cmdTapeNext->isEnabled());
    EXPECT_EQ(sim->data().CurrentIndex, 0);

    c.cmdTapeNext->click();
    EXPECT_EQ(spoken, (std::vector<QString>{QStringLiteral("stop"), QStringLiteral("次は、本町です。")}));
    EXPECT_EQ(sim->data().CurrentIndex, 1);   // step flag 1
    c.cmdTapeNext->click();
    EXPECT_EQ(sim->data().CurrentIndex, 1);   // step flag 0
    EXPECT_EQ(spoken.back(), QStringLiteral("お降りの方は、ボタンでお知らせください。"));
    c.cmdTapeNext->click();                   // past the end: nothing spoken, the last entry's flag 0
    // Each announcement logs "stop" and its text, so two of them make 4; the third click added
    // neither.
    EXPECT_EQ(spoken.size(), 4u);
    c.cmdTapeBack->click();                   // back to entry 1: spoken, and its flag steps back
    EXPECT_EQ(spoken.back(), QStringLiteral("次は、本町です。"));
    EXPECT_EQ(sim->data().CurrentIndex, 0);
}

TEST_F(AnnouncementTest, BeforeAnnouncementSoundFollowsTheOptions)
{
    const QString chime = QStringLiteral(FD_SOURCE_DIR "/samples/sounds/chime.wav");
    ASSERT_TRUE(QFile::exists(chime));
    SettingsStore& s = sim->settings();
    s.txtSelectSound[3] = chime;   // "送り" always plays this one
    s.txtSelectSound[5] = chime;   // flag 2
    s.setOption7(1);               // asynchronous
    setRoute();
    frmCtl& c = sim->console();
    c.cmdTapeNext->click();
    EXPECT_TRUE(sim->sound().isSlotPlaying(QStringLiteral("S3")));
    // Closed between the steps, so that a sound still playing from the last click cannot satisfy
    // the next check.
    sim->sound().SndCloseAll();
    c.cmdTapeNext->click();        // flag 2, but "送り" still always plays txtSelectSound(3)
    EXPECT_TRUE(sim->sound().isSlotPlaying(QStringLiteral("S3")));
    sim->sound().SndCloseAll();
    c.cmdTapeBack->click();        // "戻し" goes by the flag of entry 1: 0, no sound
    EXPECT_FALSE(sim->sound().isSlotPlaying(QStringLiteral("S2")));
    s.setOption2(3);               // by the flag
    c.cmdTapeNext->click();        // entry 2, flag 2
    EXPECT_TRUE(sim->sound().isSlotPlaying(QStringLiteral("S3")));
}
