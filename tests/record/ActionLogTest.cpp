/*
 * Drives the simulator's console by clicks and checks the script that the action log makes of
 * them. The log takes its times from a clock the tests set by hand, so the script's text can be
 * compared exactly, and parsing it must give the same actions back. Further tests cover a log
 * bounded by a live recording, saving it from the console's menu, and a log file kept on disk.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include "TestSimulator.h"
#include "WhenModal.h"
#include "app/PanelRecording.h"
#include "console/ConsoleActions.h"
#include "console/frmCtl.h"
#include "panel/Form1.h"
#include "record/ActionLog.h"
#include "record/LiveRecorder.h"
#include "record/RecordScript.h"
#include "settings/SettingsStore.h"
#include "settings/mdlIniIo.h"
#include "sound/AudioEngine.h"

namespace {

class ActionLogTest : public ::testing::Test {
protected:
    // Copies one route's data into a temporary directory and points the simulator there, so keying
    // route 1 finds a file. The recording object is looked up among the panel's children, and its
    // clock is replaced before a test acts.
    void SetUp() override
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(FD_SOURCE_DIR "/samples/data/1.hy3"), dir.filePath(QStringLiteral("1.hy3"))));
        sim = startTestSimulator(dir.path(), &timer);
        sim->settings().Text2[0] = dir.path();
        recording = sim->panel().findChild<PanelRecording*>();
        ASSERT_NE(recording, nullptr);
        recording->actionLog().setClock([this] { return now; });
    }
    frmCtl& console() { return sim->console(); }
    // The keypad's "系統", digits, "区間", digits and its "リセット", as a driver presses them.
    void keyRoute(const QString& route, const QString& section)
    {
        frmCtl& c = console();
        c.CommandButton1[10]->click();
        // The digit keys sit at the index of their own value, so '7' presses button 7. Anything
        // but 0 to 9 would index a wrong button.
        for (QChar d : route)
            c.CommandButton1[std::size_t(d.unicode() - u'0')]->click();
        c.CommandButton1[11]->click();
        for (QChar d : section)
            c.CommandButton1[std::size_t(d.unicode() - u'0')]->click();
        c.Command1[1]->click();
    }

    // Members are destroyed in reverse order: the simulator goes first, while its timer and its
    // data directory still exist.
    QTemporaryDir dir;
    ImmediateTimer timer;
    std::unique_ptr<Simulator> sim;
    PanelRecording* recording = nullptr;
    qint64 now = 0;
};

} // namespace

TEST_F(ActionLogTest, ADrivenConsoleIsWrittenAsAScriptThatReadsBackToTheSameActions)
{
    frmCtl& c = console();
    now = 500;
    c.Command2[1]->click();   // no route yet: the button takes nothing
    now = 1500;
    keyRoute(QStringLiteral("01"), QStringLiteral("2"));
    now = 4000;
    c.Command2[1]->click();
    now = 6010;
    c.Check2->click();
    now = 7250;
    c.Option4[2]->click();
    now = 9000;
    c.Check1->click();
    now = 9000;
    c.Command2[0]->click();   // disabled while the display is cleared
    now = 9999;
    c.Check1->click();
    now = 10000;
    c.Command2[0]->click();
    now = 11000;
    // A jump is run as a command and not through a button, and it must be logged all the same.
    ConsoleCommand jump;
    jump.kind = ConsoleCommand::Kind::GoTo;
    jump.stop = 4;
    ConsoleActions(c).run(jump);
    now = 12345;

    const QString settings = sim->ini().path();
    // The clock's milliseconds appear as seconds with three decimals, so 6010 becomes 6.010. The
    // two lines at 0.000 give the state the console started in. The presses at 0.5 s and on the
    // disabled button had no effect and are absent.
    const QString expected = QStringLiteral(
        "# Console actions of the simulator, in the order it ran them\n"
        "# Render it again: fd-record --settings '%1' --script THIS-FILE -o video.webm\n"
        "0.000 backlight off\n"
        "0.000 late-night off\n"
        "1.500 route 01 2\n"
        "4.000 next\n"
        "6.010 late-night on\n"
        "7.250 backlight on2\n"
        "9.000 clear on\n"
        "9.999 clear off\n"
        "10.000 back\n"
        "11.000 goto 4\n"
        "12.345 end\n").arg(settings);
    const QString written = recording->actionScript();
    EXPECT_EQ(written.toStdString(), expected.toStdString());

    const RecordScript::Parsed parsed = RecordScript::parse(written);
    ASSERT_TRUE(parsed.script) << parsed.errors.join(u'\n').toStdString();
    const std::vector<ActionLog::Entry>& logged = recording->actionLog().entries();
    // The script has two actions more than the log, namely the opening state lines; the comparison
    // below is therefore shifted by 2. The closing "end" is not an action but sets endMs.
    ASSERT_EQ(parsed.script->actions.size(), logged.size() + 2);
    for (std::size_t i = 0; i < logged.size(); ++i) {
        EXPECT_EQ(parsed.script->actions[i + 2].ms, logged[i].ms) << i;
        EXPECT_EQ(parsed.script->actions[i + 2].command, logged[i].command) << i;
    }
    EXPECT_EQ(parsed.script->endMs, 12345);
}

TEST_F(ActionLogTest, TheLogOfALiveRecordingEndsWithItAndSaysWhereItBegan)
{
    // Happens before the recording starts, yet belongs in the script: without the route, a later
    // rendering would not show the same panel at 5 s.
    now = 2000;
    keyRoute(QStringLiteral("1"), QStringLiteral("1"));
    now = 5000;
    const QString video = dir.filePath(QStringLiteral("take.webm"));
    ASSERT_TRUE(recording->recorder().start(video));
    now = 6500;
    console().Command2[1]->click();
    now = 8000;
    recording->stop();
    now = 9000;
    console().Command2[1]->click();   // after the recording: not in its script

    const QString script = recording->actionScript();
    EXPECT_TRUE(script.contains(QStringLiteral("# The live recording %1: the session from its start, recorded from "
                                               "5.000 s (\"start\") to 8.000 s.\n").arg(video)))
        << script.toStdString();
    EXPECT_TRUE(script.endsWith(QStringLiteral("2.000 route 1 1\n5.000 start\n6.500 next\n8.000 end\n")))
        << script.toStdString();
    const RecordScript::Parsed parsed = RecordScript::parse(script);
    ASSERT_TRUE(parsed.script) << parsed.errors.join(u'\n').toStdString();
    EXPECT_EQ(parsed.script->startMs, 5000);
    EXPECT_EQ(parsed.script->endMs, 8000);

    // "操作を保存..." in the console's menu writes it.
    QStringList entries;
    QAction* save = nullptr;
    // Queued before the menu is opened, because sendEvent() below does not return while the menu
    // is up. If no popup appears, the list of entries stays empty and the expectations after it
    // fail.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->actions()) {
            entries << a->text();
            if (a->text() == QStringLiteral("操作を保存..."))
                save = a;
        }
        if (save)
            save->activate(QAction::Trigger);
        menu->close();
    });
    const QString saved = dir.filePath(QStringLiteral("take-actions"));
    // Has to be armed before the event is sent as well, since the dialog opens from within the
    // menu action.
    whenModal<QFileDialog>([&saved](QFileDialog* d) {
        d->selectFile(saved);
        // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(d)->accept();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), console().mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&console(), &event);
    EXPECT_TRUE(entries.contains(QStringLiteral("操作を保存..."))) << entries.join(u',').toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("運賃データを編集...")));
    // The name was chosen without an extension, so the save must have added ".txt".
    QFile file(saved + QStringLiteral(".txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), script.toUtf8());
}

TEST_F(ActionLogTest, LogActionsKeepsItsFileUpToDate)
{
    const QString path = dir.filePath(QStringLiteral("actions.txt"));
    // Declared before the recording that refers to it, so it is destroyed after it.
    AudioEngine mixer;
    PanelRecording own(sim->panel(), console(), mixer, {path, QStringLiteral("/s/FD-630.in4")});
    own.actionLog().setClock([this] { return now; });
    QFile file(path);
    ASSERT_TRUE(file.exists());   // written at once: a wrong place shows at the start
    now = 3000;
    // No section is keyed, and the log still names one: the line reads "route 1 1".
    keyRoute(QStringLiteral("1"), QString());
    now = 4000;
    // Writes the file anew with the clock at 4000, which is where its "end" line comes from.
    ASSERT_TRUE(own.writeActionLog());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.endsWith("3.000 route 1 1\n4.000 end\n")) << bytes.toStdString();
    EXPECT_TRUE(RecordScript::parse(QString::fromUtf8(bytes)).script);
}
