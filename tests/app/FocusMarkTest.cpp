// Every Tab stop of the simulator's windows shows that it has the focus: each window's
// Tab chain walked with real Tab presses, each stop grabbed with and without the focus.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "FocusMarks.h"
#include "TestSimulator.h"
#include "WhenModal.h"
#include "console/frmCtl.h"
#include "panel/Form1.h"
#include "platform/QeltRes.h"
#include "settings/SettingsStore.h"
#include "settings/frmOption.h"
#include "sound/VoiceAdjustDialog.h"

namespace {

// A stop shows its focus when at least this many of its pixels change clearly.
constexpr int kMarkPixels = 12;

// Starts a simulator on the sample data of the source tree and offers the check shared by the
// tests: walk a window's Tab chain and demand a visible change at each stop.
class FocusMarkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        sim = startTestSimulator(dir.path(), &timer);
        sim->settings().Text2[0] = QStringLiteral(FD_SOURCE_DIR "/samples/data");
        sim->settings().Text2[1] = QStringLiteral(FD_SOURCE_DIR "/samples/data");
    }
    frmCtl& console() { return sim->console(); }

    // The stops of the window's Tab chain; each one without a mark is a failure.
    std::vector<QString> expectMarks(QWidget* window, const QString& where, std::size_t atLeast)
    {
        // Adds the window and its state to each failure message, as the same check runs many times
        // within a test.
        SCOPED_TRACE(qPrintable(where));
        std::vector<QString> names;
        const auto stops = walkTabChain(window);
        // Without a minimum, a chain that lost its stops would pass, since the loop below would
        // have nothing to check.
        EXPECT_GE(stops.size(), atLeast);
        for (const FocusStop& s : stops) {
            names.push_back(s.widget->objectName());
            // An expectation rather than an assertion, so one run lists all the stops lacking a
            // mark.
            EXPECT_GE(s.markPixels, kMarkPixels) << qPrintable(s.name) << ": no visible focus mark";
        }
        return names;
    }

    // The order matters at the end: members are destroyed last to first, so the simulator goes
    // while the timer it was given a pointer to and its settings folder still exist.
    QTemporaryDir dir;
    ImmediateTimer timer;
    std::unique_ptr<Simulator> sim;
};

bool has(const std::vector<QString>& names, const char* name)
{
    return std::find(names.begin(), names.end(), QLatin1String(name)) != names.end();
}

} // namespace

// One console is taken through four states, since the stops in its chain depend on what is in
// front and enabled. The minimum rises from 6 to 14, 20 and 21 on the way, and a few named stops
// prove that the wanted state was reached.
TEST_F(FocusMarkTest, EveryStopOfTheConsoleShowsItsFocus)
{
    console().show();
    const auto before = expectMarks(&console(), QStringLiteral("before a route"), 6);
    EXPECT_TRUE(has(before, "HScroll1_0") && has(before, "HScroll1_1") && has(before, "Check2"));

    for (int k : {10, 1, 11, 1})
        console().CommandButton1_Click(k);
    console().Command1_Click(1);
    // Tab skips disabled widgets, so the tape controls are enabled to bring them into the chain.
    console().setTapeFrameEnabled(true);
    console().setTapeButtonsEnabled(true);
    const auto keypad = expectMarks(&console(), QStringLiteral("route set, keypad in front"), 14);
    EXPECT_TRUE(has(keypad, "Command2_0") && has(keypad, "Command2_1") && has(keypad, "cmdTapeNext"));

    // The double click brings the digit lists forward; List2_0 and List3_2 being in the chain
    // confirms it.
    console().Frame1_DblClick(1);
    const auto lists = expectMarks(&console(), QStringLiteral("digit lists in front"), 20);
    EXPECT_TRUE(has(lists, "List2_0") && has(lists, "List3_2"));

    console().Check4->click();
    const auto preview = expectMarks(&console(), QStringLiteral("preview open"), 21);
    EXPECT_TRUE(has(preview, "Combo1"));
}

// The callback has to be registered before the button is clicked, because the dialog's modal loop
// runs inside Command4_Click. The count checked after it shows that the callback ran and reached
// all six pages.
TEST_F(FocusMarkTest, EveryStopOfTheOptionsShowsItsFocus)
{
    int pagesSeen = 0;
    whenModal<frmOption>([&](frmOption* options) {
        auto* pages = options->findChild<QStackedWidget*>(QStringLiteral("pages"));
        ASSERT_TRUE(pages);
        for (int i = 0; i < pages->count(); ++i) {
            // Button and page share an index: Option1_0 opens page 0, Option1_5 page 5. A page
            // without its button ends the walk.
            auto* page = options->findChild<QAbstractButton*>(QStringLiteral("Option1_%1").arg(i));
            ASSERT_TRUE(page) << i;
            page->click();
            expectMarks(options, QStringLiteral("options page %1").arg(i), 3);
            ++pagesSeen;
        }
        // This Command4 belongs to the dialog, unlike the console's button of that name which
        // opened it.
        options->findChild<QPushButton*>(QStringLiteral("Command4"))->click();
    });
    console().Command4_Click();
    EXPECT_EQ(pagesSeen, 6);
}

// Each modal window gets its own callback just before it is opened, and the shared counter must
// reach 3, so a window that never appeared cannot pass unnoticed.
TEST_F(FocusMarkTest, EveryStopOfTheSmallWindowsShowsItsFocus)
{
    int seen = 0;
    whenModal<QDialog>([&](QDialog* d) {
        ++seen;
        expectMarks(d, QStringLiteral("digit settings"), 5);
    });
    Q_EMIT sim->panel().Degit_DblClick(1);
    whenModal<QDialog>([&](QDialog* d) {
        ++seen;
        expectMarks(d, QStringLiteral("version box"), 1);
    });
    console().Command8_Click();
    whenModal<QMessageBox>([&](QMessageBox* box) {
        ++seen;
        expectMarks(box, QStringLiteral("exit question"), 2);
        // Answering No must cancel the closing, which the console still being visible confirms
        // below.
        box->button(QMessageBox::No)->click();
    });
    console().close();
    EXPECT_EQ(seen, 3);
    EXPECT_TRUE(console().isVisible());

    // Shown without a modal loop, so its chain can be walked directly, with no callback.
    VoiceAdjustDialog voice{VoiceSettings{}};
    voice.show();
    expectMarks(&voice, QStringLiteral("voice adjustment"), 8);

    // The panel has no stop; any it had would need a mark too.
    expectMarks(&sim->panel(), QStringLiteral("panel"), 0);
}

TEST_F(FocusMarkTest, EveryStopOfTheCommonDialogsShowsItsFocus)
{
    int seen = 0;
    whenModal<QDialog>([&](QDialog* d) {
        ++seen;
        expectMarks(d, QStringLiteral("date"), 3);
    });
    PickDate date;
    Call_dlg111(&console(), date);
    whenModal<QDialog>([&](QDialog* d) {
        ++seen;
        expectMarks(d, QStringLiteral("colour"), 10);
    });
    OleColor colour = 0;
    CustomColourTable custom{};
    KespChooseColor(&console(), colour, custom);
    whenModal<QDialog>([&](QDialog* d) {
        ++seen;
        expectMarks(d, QStringLiteral("file"), 8);
    });
    // The filter is a list of label and pattern, each ended by a null character: here "all" and
    // "*". QStringLiteral takes its length from the literal, so the embedded nulls are kept.
    KespFileDlg(&console(), 0, QStringLiteral("all\0*\0\0"), QStringLiteral(FD_SOURCE_DIR "/samples"), QStringLiteral("file"));
    whenModal<QDialog>([&](QDialog* d) {
        ++seen;
        expectMarks(d, QStringLiteral("folder"), 8);
    });
    KespFolderDlg(&console(), QStringLiteral("folder"));
    EXPECT_EQ(seen, 4);
}
