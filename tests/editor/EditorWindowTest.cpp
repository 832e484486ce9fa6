/*
 * Drives a real EditorWindow with key presses, menu actions and direct document calls, and judges
 * it by the bytes on disk, its messages and the state of its tables. The fixture gives each window
 * test a fresh folder and a shown window; typically a test writes a fare file there, opens it,
 * edits, saves and compares the file with the exact bytes expected. Dialogs block the call that
 * opens them, so a ModalCatcher or a whenModal handler has to be in place before the step that
 * raises one. The last two tests need no window and check the arguments, paths and program search
 * of EditorLauncher.
 */
#include "editor/EditorWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include "Hy3Bytes.h"

#include "console/EditorLauncher.h"
#include "controls/stopname/ChimeiCtl_B.h"
#include "controls/stopname/ScrollClock.h"
#include "editor/EditTableView.h"
#include "editor/FareChartDialog.h"
#include "editor/PanelPreview.h"
#include "editor/RouteDocument.h"
#include "panel/Form1.h"
#include "ModalCatcher.h"
#include "WhenModal.h"

namespace {

// Time stands still at 0, so two grabs of a panel driven by this clock cannot differ merely
// because a name has scrolled on.
class StillClock final : public ScrollClock {
public:
    qint64 nowMs() const override { return 0; }
};

// 駅前 (ticket 1), 市役所 (2, fare 170 from ticket 1), 中央公園 (3: 190, 170).
QByteArray route()
{
    // The stop count comes first, then the records. A record takes 304 bytes plus its name: 2 for
    // the name length, 2 for the ticket and 150 fares of 2 bytes. The names take 4, 6 and 8 bytes
    // in Shift_JIS, so the records are 308, 310 and 312 bytes long. The offsets in the tests below
    // rest on these sizes.
    return le16(3) + hy3Record("\x89\x77\x91\x4F", 1, {}) + hy3Record("\x8E\x73\x96\xF0\x8F\x8A", 2, {170})
         + hy3Record("\x92\x86\x89\x9B\x8C\xF6\x89\x80", 3, {190, 170});
}

class EditorWindowTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture. A failed ASSERT here is fatal, so the test body is not
    // run without a folder to write to.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        EditorWindow::Options o;
        o.scrollClock = &clock;
        o.rememberRecent = false;
        window = std::make_unique<EditorWindow>(std::move(o));
        window->show();
        // Keyboard focus belongs to the active window; without one QApplication::focusWidget() is
        // null, which type() allows for.
        window->activateWindow();
    }

    // Returns the full path of the new file. QFile closes on leaving the function, so the bytes
    // are on disk before a caller opens the path. EXPECT is used because the ASSERT macros return
    // without a value, which a function returning QString does not allow.
    QString write(const QByteArray& bytes, const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // A file that cannot be opened reads as empty, so a missing file shows up as a failed
    // comparison in the caller.
    QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Real key presses to whatever has the focus, the way a user types.
    void type(Qt::Key key, const QString& text = {})
    {
        // The application has a focus widget only while one of its windows is active. Failing
        // that, the window's own focus widget is taken, which it remembers even when inactive, and
        // at last the stop table.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget()
                        : window->focusWidget()       ? window->focusWidget()
                                                      : static_cast<QWidget*>(&window->table());
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        // The focus is looked up again because the press may have moved it: a first letter in a
        // table cell opens an editor, and the release then belongs to that editor.
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget()
                                : window->focusWidget()     ? window->focusWidget()
                                                            : target,
                                &release);
        // Delivers what the key has posted, so that the next key or check meets the window in its
        // settled state.
        QApplication::processEvents();
    }

    // The window's action that a key combination runs, as the menu holds it.
    QAction* action(const QKeySequence& keys)
    {
        // Tests trigger the action found here instead of sending the key combination, since an
        // event passed to sendEvent goes straight to a widget and does not run through Qt's
        // shortcut handling.
        for (QAction* a : window->findChildren<QAction*>())
            if (a->shortcuts().contains(keys))
                return a;
        // Records a failure but does not end the test; the caller gets null and can stop on it
        // with an ASSERT, as the save-as test does.
        ADD_FAILURE() << "no action for " << qPrintable(keys.toString());
        return nullptr;
    }

    // A digit is sent with its own key code, any other character with Key_A. What gets typed is
    // the text of the event, so the code need not match the character. Nothing is committed at the
    // end: the cell stays open.
    void typeText(const QString& text)
    {
        for (QChar c : text)
            type(c.isDigit() ? Qt::Key(Qt::Key_0 + c.digitValue()) : Qt::Key_A, QString(c));
    }

    // Members are destroyed in reverse order, and this order matters: the window goes first, while
    // the clock it points to and the folder with its open files still exist.
    StillClock clock;
    QTemporaryDir dir;
    std::unique_ptr<EditorWindow> window;
};

} // namespace

TEST_F(EditorWindowTest, OpensWithTitleCurrentCellAndLitPreview)
{
    const QString path = write(route(), QStringLiteral("12.hy3"));
    ASSERT_TRUE(window->openFile(path));
    // windowTitle() returns the text as it was set, with Qt's [*] placeholder still in it. Whether
    // a star is displayed there depends on isWindowModified().
    EXPECT_EQ(window->windowTitle(), QStringLiteral("運賃データエディタ - 12.hy3[*]"));
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(window->table().currentIndex().row(), 0);
    EXPECT_EQ(window->table().currentIndex().column(), RouteDocument::kNameColumn);

    // Stop 3 on the panel: the name in dots, fares in the first two digits, the third unlit.
    window->table().setCurrentIndex(window->table().model()->index(2, 0));
    // The panel is grabbed right after the current cell has moved, with no event processing by the
    // test in between, so the preview has to have followed the selection by then.
    Form1& panel = window->preview().panel();
    const QImage image = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The reference picture is a second panel showing an empty stop under the same clock. Frame
    // and background cancel out, and what differs is what stop 3 lights up. Both images are
    // converted to one format so that their pixels compare.
    const QImage blank = [&] {
        PanelPreview other(nullptr, &clock);
        other.showStop(StopRecord{}, 1, QString());
        return other.panel().grab().toImage().convertToFormat(QImage::Format_RGB32);
    }();
    // Counts the differing pixels in a rectangle. QRect's right() and bottom() are the last pixels
    // inside it, hence the <= in both loops.
    auto differs = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += image.pixel(x, y) != blank.pixel(x, y);
        return n;
    };
    // The lower bounds only ask for a clear number of lit pixels, so they do not depend on exact
    // glyph shapes. The unlit third fare, in contrast, must match the blank panel in every pixel.
    EXPECT_GT(differs(QRect(40, 23, 35, 192)), 100) << "stop name";
    EXPECT_GT(differs(QRect(130, 40, 57, 29)), 20) << "fare 1";
    EXPECT_GT(differs(QRect(193, 40, 57, 29)), 20) << "fare 2";
    EXPECT_EQ(differs(QRect(256, 40, 57, 29)), 0) << "fare 3 is 0";
}

TEST_F(EditorWindowTest, TypingANameAndSavingChangesOnlyThatName)
{
    const QString path = write(route(), QStringLiteral("12.hy3"));
    ASSERT_TRUE(window->openFile(path));
    window->table().setFocus();
    // Saved before any edit, to show that reading and writing lose nothing; otherwise a difference
    // after the edit could not be blamed on the edit.
    ASSERT_TRUE(window->save());
    EXPECT_EQ(read(path), route()) << "an unchanged file saves byte for byte";

    // The first letter opens an editor on the current cell and replaces the name. The next ones go
    // to that editor because type() follows the focus, and Return commits the text to the
    // document.
    type(Qt::Key_A, QStringLiteral("A"));
    type(Qt::Key_B, QStringLiteral("B"));
    type(Qt::Key_C, QStringLiteral("C"));
    type(Qt::Key_Return);
    EXPECT_EQ(window->document().stop(0).Chimei, QStringLiteral("ABC"));
    EXPECT_TRUE(window->isWindowModified());
    ASSERT_TRUE(window->save());
    EXPECT_FALSE(window->isWindowModified());
    QByteArray expected = route();
    // Offset 2 is just behind the stop count: 2 bytes of name length and the 4 bytes of the old
    // name give way to length 3 and "ABC". The ticket and fares behind them stay the same and move
    // up by one byte, which makes the file one byte shorter.
    expected.replace(2, 2 + 4, le16(3) + "ABC");
    EXPECT_EQ(read(path), expected);
}

TEST_F(EditorWindowTest, DamagedFileOpensAsFarAsItReads)
{
    // The count and stop 1 take 2 + 308 = 310 bytes, so 90 bytes of stop 2 remain: its name
    // length, name and ticket (10 bytes) and 40 of its 150 fares.
    const QString path = write(route().left(400), QStringLiteral("7.hy3"));
    // Damage is not a failure to open: openFile() returns true and reports the problem through
    // lastMessage() and the problem list.
    ASSERT_TRUE(window->openFile(path));
    EXPECT_TRUE(window->lastMessage().contains(QStringLiteral("停留所 2 (全 3) の途中で終わっています"))) << qPrintable(window->lastMessage());
    // Stop 1 in full and what there is of stop 2 (its name); stop 3 is not in the file.
    ASSERT_EQ(window->document().stopCount(), 2);
    EXPECT_EQ(window->document().stop(0).Chimei, QStringLiteral("駅前"));
    EXPECT_EQ(window->document().stop(1).Chimei, QStringLiteral("市役所"));
    EXPECT_TRUE(window->problemList().item(0)->text().contains(QStringLiteral("途中で終わっています")));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(EditorWindowTest, DamagedFileIsOnlyWrittenWhenAsked)
{
    // A count of 400 with the records of 3 stops, and a file cut inside stop 2.
    QByteArray counted = route();
    // Only the two count bytes change. The three records behind them stay intact, so the damage
    // here lies in the count alone, while the second case is damaged in a record.
    counted.replace(0, 2, le16(400));
    for (const QByteArray& damaged : {counted, route().left(400)}) {
        const QString path = write(damaged, QStringLiteral("7.hy3"));
        ASSERT_TRUE(window->openFile(path));
        QApplication::processEvents();
        // Counts the problems of the file as such, told apart by their prefix from those of single
        // stops. It reads the list anew at each call, so it can be used before and after an edit.
        auto fileLines = [&] {
            int n = 0;
            for (int i = 0; i < window->problemList().count(); ++i)
                n += window->problemList().item(i)->text().startsWith(QStringLiteral("ファイル: "));
            return n;
        };
        ASSERT_GT(fileLines(), 0);
        {
            // The catcher lives only in this block, so that it answers this one save and the next
            // block can give another answer.
            ModalCatcher no(QStringLiteral("キャンセル"), ModalCatcher::Answer::Reject);
            EXPECT_FALSE(window->save());
            // Exactly one dialog: the refusal must end the save without a second question.
            ASSERT_EQ(no.seen().size(), 1u);
            EXPECT_TRUE(no.seen()[0].text.contains(QStringLiteral("シミュレータで正しく使えません"))) << qPrintable(no.seen()[0].text);
        }
        {
            ModalCatcher yes(QStringLiteral("保存(&S)"));
            EXPECT_TRUE(window->save());
            EXPECT_EQ(yes.seen().size(), 1u);
        }
        // With no edit made, the bytes go back just as they were read, even the count of 400 or
        // the cut record. Saving does not repair a file unasked.
        EXPECT_EQ(read(path), damaged) << "written as read, when asked";
        EXPECT_GT(fileLines(), 0) << "the file still has its problems";

        // A change rewrites the file from the stops: its own problems no longer hold.
        window->document().setCell(0, 0, QStringLiteral("駅"));
        EXPECT_EQ(fileLines(), 0);
        // Undo returns to the state as read, where the damage applies again. The file's problems
        // therefore depend on the undo position and cannot be dropped for good at the first edit.
        window->document().fareUndo().undo();
        EXPECT_GT(fileLines(), 0);
        window->document().setCell(0, 0, QStringLiteral("駅"));
        {
            // Constructed with no button to press: this save is expected to raise no dialog, and
            // one that came up would be recorded and fail the check below.
            ModalCatcher none;
            EXPECT_TRUE(window->save());
            EXPECT_TRUE(none.seen().empty()) << qPrintable(none.seen().empty() ? QString() : none.seen()[0].text);
        }
        // After an edit the count is taken from the stops in the document. For the cut file that
        // is 2, the whole stop and the partly read one.
        EXPECT_EQ(read(path).left(2), le16(window->document().stopCount()));
    }
}

TEST_F(EditorWindowTest, ACellBeingTypedInIsSavedAndAskedAbout)
{
    const QString path = write(route(), QStringLiteral("12.hy3"));
    ASSERT_TRUE(window->openFile(path));
    // Fare 1 of stop 3, typed and not committed, then the save key.
    window->table().setCurrentIndex(window->table().model()->index(2, RouteDocument::kFirstDataColumn));
    window->table().setFocus();
    typeText(QStringLiteral("999"));
    // The premise of the test: 999 is still only in the cell editor, so the save itself has to
    // commit it first.
    ASSERT_TRUE(window->table().isEditing());
    action(QKeySequence(Qt::CTRL | Qt::Key_S))->trigger();
    // Data is indexed by ticket number, so the first data column is Data[1].
    EXPECT_EQ(window->document().stop(2).Data[1], 999);
    EXPECT_FALSE(window->isWindowModified());
    // Skips the count (2), stop 1 (308) and stop 2 (310), then in stop 3 the name length (2), the
    // name (8) and the ticket (2). That leads to byte 632, its first fare.
    EXPECT_EQ(read(path).mid(2 + 308 + 310 + 2 + 8 + 2, 2), le16(999));

    // Typed and not committed, then the quit key: the question comes, and Cancel keeps it all.
    typeText(QStringLiteral("5"));
    {
        // The quit key must raise the question although the 5 is still in the editor; just after
        // the save, that open cell is the only change there is.
        ModalCatcher cancel(QStringLiteral("キャンセル"), ModalCatcher::Answer::Reject);
        action(QKeySequence(Qt::CTRL | Qt::Key_Q))->trigger();
        ASSERT_EQ(cancel.seen().size(), 1u);
        EXPECT_EQ(cancel.seen()[0].text, QStringLiteral("変更を保存しますか？"));
    }
    EXPECT_TRUE(window->isVisible());
    // The value is 5, not 9995: typing on a closed cell replaces its content. It was committed
    // before the question, and Cancel does not take it back.
    EXPECT_EQ(window->document().stop(2).Data[1], 5);
    EXPECT_TRUE(window->isWindowModified());

    // A text the column cannot take is not dropped: nothing is saved and the cell stays open.
    window->table().setCurrentIndex(window->table().model()->index(1, RouteDocument::kFirstDataColumn));
    window->table().setFocus();
    // A letter opens the fare cell like a digit would, but leaves a text that cannot be committed
    // as a fare.
    type(Qt::Key_X, QStringLiteral("x"));
    EXPECT_FALSE(window->save());
    EXPECT_TRUE(window->lastMessage().contains(QStringLiteral("入力中のセル"))) << qPrintable(window->lastMessage());
    // Keeping the editor open leaves the rejected text in view for the user to correct.
    EXPECT_TRUE(window->table().isEditing());
}

TEST_F(EditorWindowTest, AnAnnouncementBeingTypedInIsSaved)
{
    const QString path = write(route(), QStringLiteral("12.hy3"));
    // Has to exist before openFile(), which loads the announcements along with the fares. The name
    // is that of the fare file without its suffix, followed by tp.csv.
    const QString tapePath = write("\"a\",0,0\r\n", QStringLiteral("12tp.csv"));
    ASSERT_TRUE(window->openFile(path));
    auto* tabs = window->findChild<QTabWidget*>();
    // The second tab holds the announcements. It is brought to the front first because a table on
    // a hidden page cannot take the keyboard focus.
    tabs->setCurrentIndex(1);
    window->announcementTable().setCurrentIndex(window->announcementTable().model()->index(0, 0));
    window->announcementTable().setFocus();
    type(Qt::Key_B, QStringLiteral("b"));
    ASSERT_TRUE(window->announcementTable().isEditing());
    action(QKeySequence(Qt::CTRL | Qt::Key_S))->trigger();
    EXPECT_EQ(read(tapePath), QByteArray("\"b\",0,0\r\n"));
    // The same save covers both files; the fare file has no change and must come out byte for byte
    // the same.
    EXPECT_EQ(read(path), route());
    EXPECT_FALSE(window->isWindowModified());
}

TEST_F(EditorWindowTest, UnsavedChangesGoToARecoveryCopyOfferedAtTheNextOpen)
{
    const QString path = write(route(), QStringLiteral("12.hy3"));
    ASSERT_TRUE(window->openFile(path));
    // With no unsaved changes this counts as success but leaves no file, so true does not mean
    // that a recovery copy exists.
    ASSERT_TRUE(window->writeRecovery());
    EXPECT_FALSE(QFileInfo::exists(EditorWindow::recoveryPath(path))) << "nothing to recover";
    window->document().setCell(1, 0, QStringLiteral("駅"));
    ASSERT_TRUE(window->writeRecovery());
    EXPECT_EQ(read(path), route()) << "the file itself is untouched";
    ASSERT_TRUE(QFileInfo::exists(path + QStringLiteral(".recover")));

    // Marking the changes as saved leaves the recovery copy as the one reason for a question at
    // the next open, so exactly one dialog is expected below.
    window->document().fareUndo().setClean();   // as if the editor had gone
    {
        ModalCatcher yes(QStringLiteral("はい(&Y)"));
        ASSERT_TRUE(window->openFile(path));
        ASSERT_EQ(yes.seen().size(), 1u);
        EXPECT_TRUE(yes.seen()[0].text.contains(QStringLiteral("回復ファイル")));
    }
    EXPECT_EQ(window->document().stop(1).Chimei, QStringLiteral("駅"));
    // Recovered content still differs from the file on disk, so it counts as unsaved until save()
    // has written it and removed the copy.
    EXPECT_TRUE(window->isWindowModified());
    ASSERT_TRUE(window->save());
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".recover"))) << "saved: nothing left to recover";
}

TEST_F(EditorWindowTest, AnnouncementsHaveTheTableActionsOfTheStops)
{
    const QString path = write(route(), QStringLiteral("12.hy3"));
    ASSERT_TRUE(window->openFile(path));
    window->findChild<QTabWidget*>()->setCurrentIndex(1);
    EditTableView& table = window->announcementTable();
    table.setFocus();
    // The standard lines from the stop names, one undo step.
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text().startsWith(QStringLiteral("放送文を作成")))
            a->trigger();
    // A reference to the document's own list, not a copy: the sizes and texts checked further down
    // follow each edit without fetching it again.
    const std::vector<TapeItem>& tape = window->document().announcements();
    ASSERT_EQ(tape.size(), 3u);
    // The route number 12 in the greeting comes from the file name, 12.hy3.
    EXPECT_EQ(tape[0].Text, QStringLiteral("ご乗車ありがとうございます。このバスは12系統です。"));
    EXPECT_EQ(tape[1].Text, QStringLiteral("次は、市役所です。"));
    EXPECT_EQ(tape[2].Text, QStringLiteral("次は、終点、中央公園です。"));
    EXPECT_EQ(tape[1].StepFlag, 1);
    // Three lines were made in one step, so a single undo takes them all back.
    EXPECT_EQ(window->document().tapeUndo().count(), 1);

    // Copy and paste as tab-separated text; the rows' keys; add at the end takes the focus.
    table.setCurrentIndex(table.model()->index(1, 0));
    // Selects the three columns of row 1. They are copied as text, step flag and sound flag,
    // separated by tabs and ended by a line feed.
    table.selectionModel()->select(QItemSelection(table.model()->index(1, 0), table.model()->index(1, 2)),
                                   QItemSelectionModel::ClearAndSelect);
    action(QKeySequence(Qt::CTRL | Qt::Key_C))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("次は、市役所です。\t1\t1\n"));
    action(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Insert))->trigger();
    ASSERT_EQ(tape.size(), 4u);
    // The current row was 1, yet the new row is the last one, 3, and becomes current. The paste
    // below relies on that, as it fills the current row.
    EXPECT_EQ(table.currentIndex().row(), 3);
    QApplication::clipboard()->setText(QStringLiteral("終点です\t0\t2"));
    action(QKeySequence(Qt::CTRL | Qt::Key_V))->trigger();
    EXPECT_EQ(tape[3].Text, QStringLiteral("終点です"));
    EXPECT_EQ(tape[3].SoundFlag, 2);
    // Moves the pasted row from 3 to 2, and the current cell goes with it, so the delete below
    // hits the same announcement.
    action(QKeySequence(Qt::ALT | Qt::Key_Up))->trigger();
    EXPECT_EQ(tape[2].Text, QStringLiteral("終点です"));
    EXPECT_EQ(table.currentIndex().row(), 2);
    action(QKeySequence(Qt::CTRL | Qt::Key_Delete))->trigger();
    ASSERT_EQ(tape.size(), 3u);

    // Undo names its step and keeps the current cell; a text the file cannot hold is marked at once.
    QAction* undo = action(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("元に戻す: 放送の削除(&U)"));
    undo->trigger();
    // Undo puts the deleted row back at 2, and the current cell is on it again.
    EXPECT_EQ(table.currentIndex().row(), 2);
    // Set through the document and not typed, to show that the table and the problem list mark
    // such a text however it got there.
    window->document().setAnnouncement(0, {QStringLiteral("say \"hi\""), 0, 0});
    EXPECT_TRUE(table.model()->index(0, 0).data(Qt::ToolTipRole).toString().contains(QStringLiteral("半角の")));
    EXPECT_TRUE(table.model()->index(0, 0).data(Qt::BackgroundRole).isValid());
    bool listed = false;
    for (int i = 0; i < window->problemList().count(); ++i)
        listed |= window->problemList().item(i)->text().contains(QStringLiteral("放送 1"));
    EXPECT_TRUE(listed);
    // Nothing is written when the announcements cannot be: not even the fare file.
    window->document().setCell(0, 0, QStringLiteral("駅"));
    EXPECT_FALSE(window->save());
    // The changed fares could have been written by themselves. That the file is untouched shows
    // that the announcements are checked before either file is written.
    EXPECT_EQ(read(path), route());
}

TEST_F(EditorWindowTest, UndoOfAStructuralChangeKeepsTheCurrentCell)
{
    const QString path = write(route(), QStringLiteral("12.hy3"));
    ASSERT_TRUE(window->openFile(path));
    window->table().setCurrentIndex(window->table().model()->index(2, RouteDocument::kFirstDataColumn));
    // A change to the rows and its undo must leave the cell the user was on. Qt clears a view's
    // current index when its model is reset, so it has to survive or be restored.
    window->document().insertStops(0, 1);
    window->document().fareUndo().undo();
    EXPECT_EQ(window->table().currentIndex().row(), 2);
    EXPECT_EQ(window->table().currentIndex().column(), RouteDocument::kFirstDataColumn);
    // Enter moves down, as in a spreadsheet.
    window->table().setFocus();
    window->table().setCurrentIndex(window->table().model()->index(0, 0));
    // No editor is open here, so Return has nothing to commit and only moves the current cell.
    type(Qt::Key_Return);
    EXPECT_EQ(window->table().currentIndex().row(), 1);
}

TEST_F(EditorWindowTest, TwoEditorsOnOneFileWarn)
{
    const QString path = write(route(), QStringLiteral("12.hy3"));
    ASSERT_TRUE(window->openFile(path));
    EXPECT_TRUE(window->lastMessage().isEmpty()) << qPrintable(window->lastMessage());
    EditorWindow::Options o;
    o.scrollClock = &clock;
    o.rememberRecent = false;
    EditorWindow second(std::move(o));
    // The warning does not keep the file from opening; the second editor has it loaded as well.
    ASSERT_TRUE(second.openFile(path));
    EXPECT_TRUE(second.lastMessage().contains(QStringLiteral("ほかの運賃データエディタ"))) << qPrintable(second.lastMessage());
    // Once the first has moved on to another file, the next editor opens it quietly.
    ASSERT_TRUE(window->openFile(write(route(), QStringLiteral("13.hy3"))));
    // A new Options object, because the earlier one was moved into the second editor.
    EditorWindow::Options o3;
    o3.scrollClock = &clock;
    o3.rememberRecent = false;
    EditorWindow third(std::move(o3));
    // The second editor still has this file open, yet no warning comes. The warning hangs on the
    // hold of the first opener, which it gave up on moving to 13.hy3, and not on the number of
    // windows.
    ASSERT_TRUE(third.openFile(path));
    EXPECT_TRUE(third.lastMessage().isEmpty()) << qPrintable(third.lastMessage());
}

TEST_F(EditorWindowTest, SaveAsAddsTheSuffixAndAFailedSaveKeepsTheChanges)
{
    EXPECT_EQ(EditorWindow::withFareSuffix(QStringLiteral("/d/21")), QStringLiteral("/d/21.hy3"));
    EXPECT_EQ(EditorWindow::withFareSuffix(QStringLiteral("/d/21.hy3")), QStringLiteral("/d/21.hy3"));
    // The dot belongs to the folder. Only the last part of the path decides whether a suffix is
    // there already.
    EXPECT_EQ(EditorWindow::withFareSuffix(QStringLiteral("/d.x/21")), QStringLiteral("/d.x/21.hy3"));
    QAction* saveAs = action(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    ASSERT_TRUE(saveAs);
    EXPECT_TRUE(saveAs->text().startsWith(QStringLiteral("名前を付けて保存")));

    const QString path = write(route(), QStringLiteral("12.hy3"));
    ASSERT_TRUE(window->openFile(path));
    window->document().setCell(0, 0, QStringLiteral("駅"));
    const QString nowhere = dir.filePath(QStringLiteral("missing/12.hy3"));
    EXPECT_FALSE(window->saveAs(nowhere));
    EXPECT_TRUE(window->lastMessage().contains(QDir::toNativeSeparators(nowhere))) << qPrintable(window->lastMessage());
    EXPECT_TRUE(window->lastMessage().contains(QStringLiteral("フォルダーがありません"))) << qPrintable(window->lastMessage());
    EXPECT_TRUE(window->isWindowModified());
    // A failed save under a new name must not adopt that name, or the next plain save would go to
    // the missing folder again.
    EXPECT_EQ(window->filePath(), QFileInfo(path).absoluteFilePath());
}

TEST_F(EditorWindowTest, ChartDialogShowsWhatTheCellsHoldAndWritesOnlyChanges)
{
    // Stop 2 issues no ticket; stop 3 holds the -1 marker from ticket 1.
    const QByteArray bytes = le16(4) + hy3Record("A", 1, {}) + hy3Record("B", 0, {}) + hy3Record("C", 2, {-1, 0, 0, 7})
                           + hy3Record("D", 3, {300, 250, 0, 9});
    const QString path = write(bytes, QStringLiteral("4.hy3"));
    ASSERT_TRUE(window->openFile(path));
    // The handler is armed before the action is triggered: trigger() returns only once the dialog
    // has closed, so nothing after it could reach the open dialog.
    auto openChart = [&](std::function<void(FareChartDialog*)> act) {
        whenModal<FareChartDialog>(std::move(act));
        for (QAction* a : window->findChildren<QAction*>())
            if (a->text().startsWith(QStringLiteral("運賃表で入力")))
                a->trigger();
    };
    openChart([&](FareChartDialog* d) {
        QTableWidget& g = d->grid();
        // A row is a stop and a column the stop where the passenger got on, headed by its ticket.
        // Column 1 is stop B, which issues none, so column 2 is stop C with ticket 2.
        EXPECT_EQ(g.horizontalHeaderItem(0)->text(), QStringLiteral("券1"));
        EXPECT_EQ(g.horizontalHeaderItem(1)->text(), QStringLiteral("券なし"));
        // The marker -1 is shown as a word, not as a number.
        EXPECT_EQ(g.item(2, 0)->text(), QStringLiteral("なし"));
        EXPECT_EQ(g.item(3, 0)->text(), QStringLiteral("300"));
        EXPECT_EQ(g.item(3, 2)->text(), QStringLiteral("250"));
        // No fare can depend on a ticket that was not issued, so the cell can be neither selected
        // nor edited.
        EXPECT_EQ(g.item(3, 1)->flags(), Qt::NoItemFlags);
        d->accept();
    });
    // Accepting an unchanged chart adds no undo step. The file keeps even the values 7 and 9 in
    // column 4, a ticket that none of these stops issues and the chart therefore has no place for.
    EXPECT_EQ(window->document().fareUndo().count(), 0);
    EXPECT_FALSE(window->isWindowModified());
    ASSERT_TRUE(window->save());
    EXPECT_EQ(read(path), bytes);

    // One cell typed (and left open) before OK: only it changes.
    openChart([&](FareChartDialog* d) {
        d->grid().setCurrentCell(3, 2);
        d->grid().setFocus();
        // The open editor is a visible direct child of the grid's viewport, and that is how the
        // loop below finds it.
        d->grid().editItem(d->grid().item(3, 2));
        QWidget* editor = nullptr;
        for (QWidget* w : d->grid().viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible())
                editor = w;
        ASSERT_TRUE(editor);
        // Ctrl+A selects the 250 in the editor, so that the digits sent next replace it instead of
        // being added to it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QApplication::sendEvent(editor, &press);
        for (QChar c : QStringLiteral("260")) {
            QKeyEvent k(QEvent::KeyPress, Qt::Key(Qt::Key_0 + c.digitValue()), Qt::NoModifier, QString(c));
            QApplication::sendEvent(editor, &k);
        }
        // Accepted with the editor still open: the dialog has to take the typed 260 over before it
        // closes.
        d->accept();
    });
    EXPECT_EQ(window->document().fareUndo().count(), 1);
    QByteArray expected = bytes;
    // Each name is one byte long, so a record takes 305 bytes and stop 4 starts at 2 + 3 * 305 =
    // 917.
    const int stop4 = 2 + 3 * 305;
    // Behind the name length (2), the name (1) and the ticket (2), one fare of 2 bytes is skipped
    // to reach the one from ticket 2, at byte 924.
    expected.replace(stop4 + 2 + 1 + 2 + 2 * 1, 2, le16(260));
    ASSERT_TRUE(window->save());
    EXPECT_EQ(read(path), expected);
}

TEST_F(EditorWindowTest, AnnouncementsBesideTheFareFileAreSavedWithIt)
{
    const QString path = write(route(), QStringLiteral("12.hy3"));
    // The first line has no quotes, the second needs them for its comma. An unchanged save has to
    // keep both spellings.
    const QByteArray tape("\x8E\x9F\x82\xCD,1,1\r\n\"a,b\",0,2\r\n");
    const QString tapePath = write(tape, QStringLiteral("12tp.csv"));
    ASSERT_TRUE(window->openFile(path));
    ASSERT_EQ(window->document().announcements().size(), 2u);
    EXPECT_EQ(window->document().announcements()[1].Text, QStringLiteral("a,b"));
    ASSERT_TRUE(window->save());
    EXPECT_EQ(read(tapePath), tape);

    window->document().setAnnouncement(1, {QStringLiteral("終点"), 1, 0});
    EXPECT_TRUE(window->isWindowModified());
    ASSERT_TRUE(window->save());
    // Once one line changes, the whole file is written anew in the editor's own form, so the
    // untouched first line gains quotes.
    EXPECT_EQ(read(tapePath), QByteArray("\"\x8E\x9F\x82\xCD\",1,1\r\n\"\x8F\x49\x93\x5F\",1,0\r\n"));
    EXPECT_EQ(read(path), route());
}

TEST_F(EditorWindowTest, NewRouteAndAMissingFile)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("運賃データエディタ - 新規[*]"));
    const QString path = dir.filePath(QStringLiteral("5.hy3"));
    // A path that does not exist yet opens as a new route under that name; the file appears with
    // the first save.
    ASSERT_TRUE(window->openFile(path));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("運賃データエディタ - 5.hy3[*]"));
    window->document().setCell(0, 0, QStringLiteral("始発"));
    window->document().setCell(1, 0, QStringLiteral("終点"));
    ASSERT_TRUE(window->save());
    // The count, two records of 304 bytes and two names of 4 bytes: 618 bytes, so just the two
    // named stops are written.
    EXPECT_EQ(read(path).size(), 2 + 2 * 304 + 8);
}

TEST(EditorLauncherTest, TheEditorGetsWhatTheSimulatorReads)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("FD-630.in4"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // An empty settings file is enough, since only its existence decides whether --settings is
    // passed.
    f.close();
    EXPECT_EQ(EditorLauncher::arguments({dir.filePath(QStringLiteral("12.hy3")), ini, QStringLiteral("/data/tape")}),
              (QStringList{QStringLiteral("--settings"), ini, QStringLiteral("--announcements"), QStringLiteral("/data/tape"),
                           dir.filePath(QStringLiteral("12.hy3"))}));
    // No settings file yet: the defaults; an empty folder setting is the current folder.
    EXPECT_EQ(EditorLauncher::arguments({QStringLiteral("/f/1.hy3"), dir.filePath(QStringLiteral("none.in4")), QString()}),
              (QStringList{QStringLiteral("--announcements"), QDir::currentPath(), QStringLiteral("/f/1.hy3")}));

    // The announcements are read from and saved to that folder.
    EXPECT_EQ(EditorWindow::tapePathFor(QStringLiteral("/f/12.hy3"), QStringLiteral("/data/tape")),
              QStringLiteral("/data/tape/12tp.csv"));
    // Without an announcement folder the file is looked for beside the fare file.
    EXPECT_EQ(EditorWindow::tapePathFor(QStringLiteral("/f/12.hy3")), QStringLiteral("/f/12tp.csv"));
}

TEST(EditorLauncherTest, FindsTheEditorBesideTheProgramThenOnPath)
{
    QTemporaryDir dir;
    // Leading zeros of the route number are dropped: 00012 leads to 12.hy3.
    EXPECT_EQ(EditorLauncher::fareFile(QStringLiteral("/data/fares"), QStringLiteral("00012")),
              QStringLiteral("/data/fares/12.hy3"));
    EXPECT_EQ(EditorLauncher::fareFile(QString(), QStringLiteral("7")), QStringLiteral("7.hy3"));

    const QByteArray oldPath = qgetenv("PATH");
    // PATH names a folder that does not exist, so that an editor installed on the machine cannot
    // be found and spoil the two failing lookups.
    qputenv("PATH", QFile::encodeName(dir.filePath(QStringLiteral("nowhere"))));
    QString error;
    EXPECT_TRUE(EditorLauncher::findEditor(dir.path()).isEmpty());
    EXPECT_FALSE(EditorLauncher::start(dir.path(), {QStringLiteral("1.hy3"), {}, {}}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("fd-edit"))) << qPrintable(error);

    QFile fake(dir.filePath(QStringLiteral("fd-edit")));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\n");
    fake.close();
    // A file created through QFile is normally not executable, so the permission is set to let it
    // pass for a program.
    fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(EditorLauncher::findEditor(dir.path()), fake.fileName());
    // The environment is shared by the whole process; later tests would otherwise run with the
    // useless PATH.
    qputenv("PATH", oldPath);
}
