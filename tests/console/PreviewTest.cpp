#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSimulator.h"
#include "app/Simulator.h"
#include "console/SequenceTimer.h"
#include "console/frmCtl.h"
#include "core/Hy3File.h"
#include "preview/SeirikenPreview.h"
#include "settings/SettingsStore.h"

namespace {

int inkPixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qGray(img.pixel(x, y)) < 128;
    return n;
}

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = startTestSimulator(dir.path(), &timer);
        sim->settings().Text2[0] = QStringLiteral(FD_SOURCE_DIR "/samples/data");
    }
    void setRoute(int route)
    {
        frmCtl& c = sim->console();
        c.CommandButton1_Click(10);
        c.CommandButton1_Click(route);
        c.CommandButton1_Click(11);
        c.CommandButton1_Click(1);
        c.Command1_Click(1);
    }
    QTemporaryDir dir;
    ImmediateTimer timer;
    std::unique_ptr<Simulator> sim;
};

} // namespace

TEST_F(PreviewTest, EveryStopDrawsItsTicketWhileThePreviewIsOn)
{
    const QString plugin = QStringLiteral(FD_SOURCE_DIR "/samples/plugins/sakuradai-barcode.4SP");
    ASSERT_TRUE(QFile::exists(plugin));
    SettingsStore& s = sim->settings();
    s.chkUseSeiriPrev = 1;
    s.txtSeiriPlgDir = plugin;
    frmCtl& c = sim->console();
    sim->options();
    ASSERT_NE(sim->SetPlgin(plugin), 0);
    EXPECT_GT(c.Combo1->count(), 0);
    EXPECT_EQ(c.Combo1->currentIndex(), -1);

    setRoute(1);
    const QImage first = c.picSeirikenPrev->image();
    EXPECT_GT(inkPixels(first), 200);
    c.Command2_Click(1);
    EXPECT_NE(c.picSeirikenPrev->image(), first);   // the next stop's ticket

    s.chkUseSeiriPrev = 0;
    c.Command2_Click(1);
    EXPECT_EQ(inkPixels(c.picSeirikenPrev->image()), 0);   // cleared, and stays blank
}

TEST_F(PreviewTest, ToggleWidensTheConsole)
{
    frmCtl& c = sim->console();
    c.Check4->click();
    EXPECT_EQ(c.width(), 9000 / 15 - 6);
    EXPECT_EQ(c.Check4->text(), QStringLiteral("<<"));
    EXPECT_EQ(c.Check4->toolTip(), QStringLiteral("整理券プレビューを隠します"));
    EXPECT_TRUE(c.rect().contains(c.picSeirikenPrev->geometry()));
    c.Check4->click();
    EXPECT_EQ(c.width(), 5385 / 15 - 6);
    EXPECT_EQ(c.Check4->text(), QStringLiteral(">>"));
}
