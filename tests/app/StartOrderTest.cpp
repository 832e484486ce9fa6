/*
 * Tests what happens, and in which order, when a Simulator starts. Most tests build one from quiet
 * options on a temporary folder, call Form1_Load and inspect the windows; those with a late
 * console then run the event loop until it shows. Where saved settings matter, a first simulator
 * writes them and is destroyed before a second one loads the same folder. The options dialog has
 * its own checks, because it must not exist before it is asked for.
 */
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QDate>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include "TestSimulator.h"
#include "console/frmCtl.h"
#include "panel/Form1.h"
#include "panel/PanelArtwork.h"
#include "preview/SetPlgin.h"
#include "settings/SettingsStore.h"
#include "settings/frmOption.h"
#include "settings/mdlIniIo.h"

namespace {

const QString kPlugin = QStringLiteral(FD_SOURCE_DIR "/samples/plugins/sakuradai-barcode.4SP");

// Options for a start without speech, since the factory returns no engine, and with a quit action
// that does nothing. The caller moves the result into the Simulator, as it owns the audio engine.
Simulator::Options quietOptions(const QString& folder)
{
    Simulator::Options o;
    o.settingsFolder = folder;
    o.audio = std::make_unique<AudioEngine>();
    o.speechFactory = [] { return std::unique_ptr<SpeechEngine>(); };
    o.quit = [] {};
    return o;
}

// Looks through all top-level widgets of the application, hidden ones included, so a dialog built
// but not yet shown is found too.
bool optionsDialogBuilt()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<frmOption*>(w))
            return true;
    return false;
}

// Records the order of the panel's first paint and the console's showing.
class Order : public QObject {
public:
    QStringList seen;
protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // A window may paint many times, so only the first paint is noted. Showing is noted each
        // time, so a console shown twice would spoil the expected list.
        if (e->type() == QEvent::Paint && !seen.contains(QStringLiteral("panel painted")))
            seen << QStringLiteral("panel painted");
        if (e->type() == QEvent::Show && o->objectName() == QStringLiteral("console"))
            seen << QStringLiteral("console shown");
        // The filter only watches; returning true would keep the event from its widget.
        return false;
    }
};

} // namespace

TEST(StartOrder, ThePanelPaintsFirstThenTheConsoleShowsAtTheBottomRight)
{
    QTemporaryDir dir;
    Simulator::Options o = quietOptions(dir.path());
    o.consoleAfterPanelPaint = true;
    Simulator sim(std::move(o));
    Order order;
    sim.panel().surface()->installEventFilter(&order);
    // The filter recognises the console by this name, so it has to be set before the start.
    sim.console().setObjectName(QStringLiteral("console"));
    sim.console().installEventFilter(&order);
    sim.Form1_Load();
    // Loading alone shows the panel. The console has to wait until the event loop has delivered
    // the panel's paint, which happens in the wait below.
    EXPECT_TRUE(sim.panel().isVisible());
    EXPECT_FALSE(sim.console().isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.console().isVisible(); }, 5000));
    EXPECT_EQ(order.seen, (QStringList{QStringLiteral("panel painted"), QStringLiteral("console shown")}));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = sim.console().frameGeometry();
    // QRect's bottomRight is the last pixel inside, (1599, 899) on a 1600 x 900 screen, so two
    // rectangles sharing a corner compare equal.
    EXPECT_EQ(frame.bottomRight(), screen.bottomRight());
    EXPECT_EQ(sim.panel().pos(), QPoint(0, 0));
    // Drawn while the console was built, the built-in picture is on the panel.
    EXPECT_EQ(sim.panel().Picture(), builtInPanelArtwork());
    EXPECT_EQ(sim.panel().imgRes[1], sim.panel().imgRes[0]);
}

// Its style sheets, set when it shows, give the console the look it has when built with them.
TEST(StartOrder, TheConsoleShownLateLooksAsOneBuiltAtOnce)
{
    // Separate folders keep the two simulators from sharing a settings file.
    QTemporaryDir dirA, dirB;
    Simulator atOnce(quietOptions(dirA.path()));
    atOnce.Form1_Load();
    Simulator::Options o = quietOptions(dirB.path());
    o.consoleAfterPanelPaint = true;
    Simulator late(std::move(o));
    late.Form1_Load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.console().isVisible(); }, 5000));
    const QImage a = atOnce.console().grab().toImage();
    const QImage b = late.console().grab().toImage();
    // Sizes come first, so a layout difference is reported as such and not as two unequal
    // pictures.
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a, b);
    EXPECT_EQ(late.console().Command2[0]->styleSheet(), atOnce.console().Command2[0]->styleSheet());
}

TEST(StartOrder, ASavedConsolePlaceIsKeptWhenTheConsoleShowsLate)
{
    QTemporaryDir dir;
    {
        Simulator sim(quietOptions(dir.path()));
        sim.Form1_Load();
        // Far from the bottom right corner where a console without a saved place goes, so the two
        // cannot be confused.
        sim.console().move(40, 30);
        ASSERT_TRUE(sim.ini().SaveIni());
    }
    Simulator::Options o = quietOptions(dir.path());
    o.consoleAfterPanelPaint = true;
    Simulator sim(std::move(o));
    sim.Form1_Load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.console().isVisible(); }, 5000));
    EXPECT_EQ(sim.console().pos(), QPoint(40, 30));
}

// The options dialog is built when first opened, showing what the start loaded.
TEST(StartOrder, TheOptionsDialogIsBuiltWhenFirstOpenedWithTheLoadedPlugin)
{
    ASSERT_TRUE(QFile::exists(kPlugin));
    QTemporaryDir dir;
    {
        Simulator sim(quietOptions(dir.path()));
        sim.Form1_Load();
        // The plug-in and date are put into the settings and saved, so the second simulator gets
        // them only from the file.
        sim.settings().txtSeiriPlgDir = kPlugin;
        sim.settings().Label10 = QStringLiteral("2001/02/03");
        ASSERT_TRUE(sim.ini().SaveIni());
    }
    // Neither starting nor saving may have built the dialog, and none may be left over that would
    // spoil the check after the second start.
    ASSERT_FALSE(optionsDialogBuilt());
    Simulator sim(quietOptions(dir.path()));
    sim.Form1_Load();
    EXPECT_FALSE(optionsDialogBuilt());
    EXPECT_GT(sim.console().Combo1->count(), 0);   // the plug-in's companies, at start

    // The first call to options() builds the dialog, so the lists read below were filled after the
    // plug-in had been loaded.
    frmOption& dialog = sim.options();
    PluginListing expected;
    // The plug-in is read once more, directly, to get the rows and notes the dialog should show,
    // so the test holds no copy of them.
    ASSERT_NE(SetPlgin(kPlugin, &expected, nullptr, nullptr), 0);
    QStringList rows;
    for (int i = 0; i < dialog.List1()->count(); ++i)
        rows << dialog.List1()->item(i)->text();
    EXPECT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows, expected.rows);
    EXPECT_EQ(dialog.txtPlginComment()->toPlainText(), expected.notes);
    // The date the file holds, not the day the dialog was built.
    EXPECT_EQ(sim.settings().Label10, QStringLiteral("2001/02/03"));
}

TEST(StartOrder, WithoutASettingsFileTheFixedDateIsTheDayOfTheStart)
{
    QTemporaryDir dir;
    Simulator sim(quietOptions(dir.path()));
    sim.Form1_Load();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    EXPECT_EQ(sim.settings().Label10, today);
    // Called only for its effect: building the dialog must leave the date as the start set it.
    sim.options();
    EXPECT_EQ(sim.settings().Label10, today);
}
