/*
 * Runs the editor window on files in a temporary folder and checks what it shows and what it
 * leaves on disk. Positions live beside the fare file under a name derived from it: 12.hy3 goes
 * with 12pos.csv, and its announcements with 12tp.csv. A test writes these files first, opens the
 * fare file, edits through the document or the window's actions, saves, and compares bytes. File
 * access goes through a replaceable set of operations, so a test can make one step of a save fail.
 * One test takes the fare tab alone, without the window.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

#include "FileBytes.h"
#include "Hy3Bytes.h"

#include "controls/stopname/ScrollClock.h"
#include "core/SafeFile.h"
#include "editor/EditTableView.h"
#include "editor/EditorWindow.h"
#include "editor/FareTab.h"
#include "editor/RouteDocument.h"
#include "ModalCatcher.h"

namespace {

// Time stands still at 0, so nothing driven by this clock moves while a test looks at the screen.
class StillClock final : public ScrollClock {
public:
    qint64 nowMs() const override { return 0; }
};

constexpr int kLat = RouteDocument::kLatColumn;
constexpr int kLon = RouteDocument::kLonColumn;

// 駅前, 市役所, 中央公園.
QByteArray route()
{
    // A two-byte count of stops, then one record per stop with the name in code page 932, the
    // ticket number and the first data values.
    return le16(3) + hy3Record("\x89\x77\x91\x4F", 1, {}) + hy3Record("\x8E\x73\x96\xF0\x8F\x8A", 2, {170})
         + hy3Record("\x92\x86\x89\x9B\x8C\xF6\x89\x80", 3, {190, 170});
}

// As another program writes it: a byte order mark, CR LF, the columns in its own order and one
// more, a radius for stop 3.
const QByteArray kPositions("\xEF\xBB\xBFstop,name,lat,lon,radius_m\r\n1,a,35.681236,139.767125,\r\n"
                            "3,c,35.6895,139.6917,40\r\n");

class PositionFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        open(SafeFile::Ops::system());
    }

    // Replaces the window with one that does its file work through ops. The new window is built
    // before the old one is destroyed, so both exist for a moment.
    void open(SafeFile::Ops ops)
    {
        EditorWindow::Options o;
        o.scrollClock = &clock;
        o.rememberRecent = false;
        o.fileOps = std::move(ops);
        window = std::make_unique<EditorWindow>(std::move(o));
        window->show();
    }

    QString write(const QByteArray& bytes, const QString& name)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeBytes(path, bytes));
        return path;
    }

    QByteArray read(const QString& name)
    {
        const QString path = dir.filePath(name);
        // A missing file gives "(none)", which keeps it apart from a file that exists and is
        // empty.
        return QFile::exists(path) ? readBytes(path) : QByteArray("(none)");
    }

    // The window keeps a pointer to the clock. Members are destroyed in reverse order, so the
    // window goes first, while clock and folder still exist.
    StillClock clock;
    QTemporaryDir dir;
    std::unique_ptr<EditorWindow> window;
};

} // namespace

TEST_F(PositionFileTest, TheColumnsShowBesideTheFares)
{
    // Has to be on disk before the fare file is opened, as opening 12.hy3 is what loads it.
    write(kPositions, QStringLiteral("12pos.csv"));
    ASSERT_TRUE(window->openFile(write(route(), QStringLiteral("12.hy3"))));
    EditTableView& table = window->table();
    EXPECT_EQ(table.model()->index(0, kLat).data().toString(), QStringLiteral("35.681236"));
    EXPECT_EQ(table.model()->index(2, kLon).data().toString(), QStringLiteral("139.6917"));
    // The file has no line for stop 2, so its cells are empty and not 0.
    EXPECT_EQ(table.model()->index(1, kLat).data().toString(), QString());

    // Data columns 7..150 are hidden by default; the positions are not.
    EXPECT_TRUE(table.isColumnHidden(RouteDocument::kFirstDataColumn + 6));
    EXPECT_FALSE(table.isColumnHidden(kLat));
    EXPECT_FALSE(table.isColumnHidden(kLon));
    QHeaderView& header = *table.horizontalHeader();
    EXPECT_EQ(header.visualIndex(kLat), kLat);
    EXPECT_LT(header.sectionPosition(RouteDocument::kFirstDataColumn + 5), header.sectionPosition(kLat));
    // Longitude begins exactly where latitude ends, with no other section between them.
    EXPECT_EQ(header.sectionPosition(kLat) + header.sectionSize(kLat), header.sectionPosition(kLon));
    EXPECT_EQ(header.model()->headerData(kLat, Qt::Horizontal).toString(), QStringLiteral("緯度"));
    EXPECT_EQ(header.model()->headerData(kLon, Qt::Horizontal).toString(), QStringLiteral("経度"));

    // On the screen: the header's sections and the cells hold drawn text, the cells as wide as
    // a position's nine digits.
    window->resize(1400, 800);
    table.setCurrentIndex(table.model()->index(0, kLon));
    table.scrollTo(table.model()->index(0, kLon));
    // Lets the resize and the scrolling take effect before the pictures are taken.
    QApplication::processEvents();
    // Counts the pixels darker than mid grey. QRect's right() and bottom() are the last pixels
    // inside, hence <= in both loops.
    auto inkIn = [](const QImage& image, const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += qGray(image.pixel(x, y)) < 128;
        return n;
    };
    const QImage headerImage = header.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int column : {kLat, kLon}) {
        const int x = header.sectionViewportPosition(column);
        // The picture holds just the visible part of the header, so the section must lie wholly
        // inside it before its pixels are read.
        ASSERT_GE(x, 0);
        ASSERT_LE(x + header.sectionSize(column), header.width());
        // Two pixels are left off at each side so that the section's border is not counted as
        // text.
        EXPECT_GT(inkIn(headerImage, QRect(x + 2, 2, header.sectionSize(column) - 4, header.height() - 4)), 10);
    }
    const QImage cells = table.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect first = table.visualRect(table.model()->index(0, kLon));
    EXPECT_GT(inkIn(cells, first.adjusted(2, 2, -2, -2)), 20);
    // Measured with a sign and ten digits, wider than any longitude in the file.
    EXPECT_GE(table.columnWidth(kLon), table.fontMetrics().horizontalAdvance(QStringLiteral("-139.7671255")));
}

TEST_F(PositionFileTest, SavedBesideTheFareFileByteForByte)
{
    const QString path = write(route(), QStringLiteral("12.hy3"));
    write(kPositions, QStringLiteral("12pos.csv"));
    ASSERT_TRUE(window->openFile(path));
    // A byte order mark, CR LF, an extra column and a stop without a line are no reason for a
    // message.
    EXPECT_TRUE(window->lastMessage().isEmpty()) << qPrintable(window->lastMessage());

    // Unchanged positions leave the file as the other program wrote it, whatever else changes.
    window->document().setCell(1, RouteDocument::kNameColumn, QStringLiteral("駅"));
    ASSERT_TRUE(window->save());
    // The rename changed the fare file alone; had the positions been written anew, the mark, the
    // CR LF and the name column would be gone.
    EXPECT_EQ(read(QStringLiteral("12pos.csv")), kPositions);

    // A position typed: the file in its own form, the radius kept.
    ASSERT_TRUE(window->document().setCell(1, kLat, QStringLiteral("35.685")));
    ASSERT_TRUE(window->document().setCell(1, kLon, QStringLiteral("139.7525")));
    EXPECT_TRUE(window->isWindowModified());
    ASSERT_TRUE(window->save());
    EXPECT_FALSE(window->isWindowModified());
    // Written anew, the file has plain LF and no name column. Stop 2 gets an empty radius, while
    // stop 3 keeps its 40.
    EXPECT_EQ(read(QStringLiteral("12pos.csv")),
              QByteArray("stop,lat,lon,radius_m\n1,35.681236,139.767125,\n2,35.685,139.7525,\n3,35.6895,139.6917,40\n"));

    // A stop put first renumbers the file; the fare file gets the stop too.
    window->document().insertStops(0, 1);
    ASSERT_TRUE(window->save());
    // The new first stop has no position and so no line; the others move from 1, 2, 3 to 2, 3, 4.
    EXPECT_EQ(read(QStringLiteral("12pos.csv")),
              QByteArray("stop,lat,lon,radius_m\n2,35.681236,139.767125,\n3,35.685,139.7525,\n4,35.6895,139.6917,40\n"));
    EXPECT_EQ(read(QStringLiteral("12.hy3")).left(2), le16(4));

    // Every position cleared: a file that says so, still one the simulator reads.
    for (int r = 0; r < 4; ++r) {
        window->document().setCell(r, kLat, QString());
        window->document().setCell(r, kLon, QString());
    }
    ASSERT_TRUE(window->save());
    // The header stays so that the file can still be read; with no radius left, its column goes
    // too.
    EXPECT_EQ(read(QStringLiteral("12pos.csv")), QByteArray("stop,lat,lon\n"));

    // Saved elsewhere, the positions go along; a route that never had any writes no file.
    window->document().fareUndo().undo();
    // The last two edits emptied the longitude and latitude of row 3, so two undos bring back stop
    // 4 alone, with its radius.
    window->document().fareUndo().undo();
    ASSERT_TRUE(window->saveAs(dir.filePath(QStringLiteral("13.hy3"))));
    EXPECT_EQ(read(QStringLiteral("13pos.csv")), QByteArray("stop,lat,lon,radius_m\n4,35.6895,139.6917,40\n"));
    // Saving as 13 must leave the files of 12 as the last save wrote them.
    EXPECT_EQ(read(QStringLiteral("12pos.csv")), QByteArray("stop,lat,lon\n"));
    window->newRoute();
    window->document().setCell(0, RouteDocument::kNameColumn, QStringLiteral("始発"));
    ASSERT_TRUE(window->saveAs(dir.filePath(QStringLiteral("14.hy3"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("14pos.csv"))));
}

TEST_F(PositionFileTest, AFailedSaveLeavesEveryFileAsItWas)
{
    const QString path = write(route(), QStringLiteral("12.hy3"));
    write(kPositions, QStringLiteral("12pos.csv"));
    const QByteArray tape("\"\x8E\x9F\x82\xCD\",1,1\r\n");
    write(tape, QStringLiteral("12tp.csv"));

    // A full disk while the positions are written; the last file of the set failing to go in place.
    struct Fault {
        // Each fault swaps one operation in a fresh set; what names it when a check fails.
        const char* what;
        std::function<void(SafeFile::Ops&)> inject;
    };
    const Fault faults[] = {
        {"positions' write", [](SafeFile::Ops& ops) {
             // The system's operation is copied first: the replacement hands other calls on to it,
             // and calling ops.write there would not reach it.
             const auto write = ops.write;
             ops.write = [write](int fd, const char* data, unsigned long size) -> long {
                 // Finds the write by its content, as a descriptor has no name. It matches because
                 // the edits below make the positions be written in the editor's own form, whose
                 // header starts this way.
                 if (std::strstr(data, "stop,lat,lon")) {
                     // Fails as the system call would: -1, with the cause in errno.
                     errno = ENOSPC;
                     return -1;
                 }
                 return write(fd, data, size);
             };
         }},
        {"announcements' rename", [](SafeFile::Ops& ops) {
             const auto rename = ops.rename;
             ops.rename = [rename](const char* from, const char* to) {
                 // Here the writing has succeeded and the last step fails, so files already put in
                 // place must get their old contents back.
                 if (QByteArray(to).endsWith("tp.csv")) {
                     errno = EIO;
                     return -1;
                 }
                 return rename(from, to);
             };
         }},
    };
    for (const Fault& fault : faults) {
        SafeFile::Ops ops = SafeFile::Ops::system();
        fault.inject(ops);
        open(ops);
        ASSERT_TRUE(window->openFile(path)) << fault.what;
        // Changes the fares, the positions and the announcements, so that the save has to write
        // three files.
        window->document().setCell(0, RouteDocument::kNameColumn, QStringLiteral("駅"));
        window->document().setCell(1, kLat, QStringLiteral("35.685"));
        window->document().setCell(1, kLon, QStringLiteral("139.7525"));
        window->document().setAnnouncement(0, {QStringLiteral("終点"), 1, 0});
        EXPECT_FALSE(window->save()) << fault.what;
        // The message tells the user that nothing was saved, and the byte checks below hold it to
        // that.
        EXPECT_TRUE(window->lastMessage().contains(QStringLiteral("何も保存していません"))) << qPrintable(window->lastMessage());
        EXPECT_EQ(read(QStringLiteral("12.hy3")), route()) << fault.what;
        EXPECT_EQ(read(QStringLiteral("12pos.csv")), kPositions) << fault.what;
        EXPECT_EQ(read(QStringLiteral("12tp.csv")), tape) << fault.what;
        // The edits stay marked as unsaved, so the user can try the save again.
        EXPECT_TRUE(window->isWindowModified()) << fault.what;
        EXPECT_TRUE(window->document().positionsModified()) << fault.what;
        // The three files from the start and no more: Hidden also counts names with a leading dot,
        // so a leftover temporary file would show.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3) << fault.what;
        window->document().fareUndo().setClean();   // closed without asking
        // Announcements have an undo stack of their own, which needs marking as well.
        window->document().tapeUndo().setClean();
    }
}

TEST_F(PositionFileTest, ProblemsAreListedAndUnsavedPositionsRecovered)
{
    const QString path = write(route(), QStringLiteral("12.hy3"));
    write("stop,lat,lon\n1,35.681236,139.767125\n1,35,139\n3,36.5,139.6917\n", QStringLiteral("12pos.csv"));
    ASSERT_TRUE(window->openFile(path));
    EXPECT_TRUE(window->lastMessage().contains(QStringLiteral("12pos.csv: line 3: stop 1 (駅前) is given again")))
        << qPrintable(window->lastMessage());
    QStringList listed;
    for (int i = 0; i < window->problemList().count(); ++i)
        listed << window->problemList().item(i)->text();
    EXPECT_TRUE(listed.contains(QStringLiteral("注意: 停留所 2: 位置 (緯度・経度) がありません"))) << qPrintable(listed.join(u'\n'));

    // Typed and not saved when the editor is ended: offered again at the next open.
    window->document().setCell(1, kLat, QStringLiteral("35.685"));
    window->document().setCell(1, kLon, QStringLiteral("139.7525"));
    // Read afresh, since the list follows the edits without a save. With a position for stop 2,
    // the missing position gives way to a distance.
    listed.clear();
    for (int i = 0; i < window->problemList().count(); ++i)
        listed << window->problemList().item(i)->text();
    EXPECT_TRUE(listed.contains(QStringLiteral("注意: 停留所 2 と 3 が 90.8 km 離れています (50 km を超えます)")))
        << qPrintable(listed.join(u'\n'));
    // Writes the recovery file at once; 12pos.csv itself is not saved here. The file holds the
    // positions as they stand, with one line for stop 1.
    ASSERT_TRUE(window->writeRecovery());
    EXPECT_EQ(read(QStringLiteral("12pos.csv.recover")),
              QByteArray("stop,lat,lon\n1,35.681236,139.767125\n2,35.685,139.7525\n3,36.5,139.6917\n"));
    // Marked as clean so that the next open does not ask about unsaved changes; the typed position
    // is then on disk in the recovery file alone.
    window->document().fareUndo().setClean();
    {
        ModalCatcher yes(QStringLiteral("はい(&Y)"));
        ASSERT_TRUE(window->openFile(path));
        bool offered = false;
        // Other boxes may come up too, so it is enough that one of them speaks of a recovery file.
        for (const auto& box : yes.seen())
            offered |= box.text.contains(QStringLiteral("回復ファイル"));
        EXPECT_TRUE(offered);
    }
    EXPECT_EQ(window->document().cellText(1, kLon), QStringLiteral("139.7525"));
    ASSERT_TRUE(window->save());
    EXPECT_EQ(read(QStringLiteral("12pos.csv")),
              QByteArray("stop,lat,lon\n1,35.681236,139.767125\n2,35.685,139.7525\n3,36.5,139.6917\n"));
    // Once saved, the recovery file must be gone, or the same positions would be offered again.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("12pos.csv.recover"))));
}

TEST(FareTabTest, TheTableKeepsItsPaneWhenTheZoomIsSetBeforeTheWindowShows)
{
    // As the editor starts: the zoom remembered is set, then the window is shown.
    StillClock clock;
    RouteDocument doc;
    doc.startNew(std::vector<StopRecord>(3));
    FareTab tab(doc, &clock);
    // Before show() the splitter has not been laid out yet, so a size worked out now must not
    // leave the table without room later.
    tab.setZoom(1);
    tab.resize(1100, 700);
    tab.show();
    QApplication::processEvents();
    EXPECT_GT(tab.table().height(), 100);
    tab.setZoom(2);
    QApplication::processEvents();
    EXPECT_GT(tab.table().height(), 50);
    // At the larger zoom the first pane must have grown past 248 pixels while the table below 700
    // pixels of tab height still keeps over 50.
    EXPECT_GT(tab.splitter().sizes().value(0), 240 + 8);
}

TEST_F(PositionFileTest, ClearingAndFillingOverHiddenColumnsChangesOnlyWhatIsShown)
{
    // Stop 1 and 2 with every data column set: data k = k, and 100 + k.
    QByteArray bytes = le16(2);
    for (int stop = 0; stop < 2; ++stop) {
        // A record is the name's length, here 1, the name, the ticket number and 150 two-byte
        // values. Data 5 is 5 at the first stop and 105 at the second, so a value shows where it
        // came from.
        bytes += le16(1) + QByteArray(1, char('A' + stop)) + le16(stop + 1);
        for (int k = 1; k <= 150; ++k)
            bytes += le16(stop * 100 + k);
    }
    write("stop,lat,lon\n1,35.1,139.1\n2,35.2,139.2\n", QStringLiteral("2pos.csv"));
    ASSERT_TRUE(window->openFile(write(bytes, QStringLiteral("2.hy3"))));
    EditTableView& table = window->table();
    // The rest of the test means something only while data 7 and on are hidden.
    ASSERT_TRUE(table.isColumnHidden(RouteDocument::kFirstDataColumn + 6));
    // Runs the first enabled action with that shortcut, as pressing the keys would; without one
    // the test fails instead of passing untested.
    auto trigger = [&](const QKeySequence& keys) {
        for (QAction* a : window->findChildren<QAction*>())
            if (a->shortcuts().contains(keys) && a->isEnabled()) {
                a->trigger();
                return;
            }
        ADD_FAILURE() << "no action for " << qPrintable(keys.toString());
    };
    // 運賃5 to 緯度 of both stops, as a drag across the shown columns selects them.
    auto select = [&] {
        const QModelIndex from = table.model()->index(0, RouteDocument::kFirstDataColumn + 4);
        const QModelIndex to = table.model()->index(1, kLat);
        table.setCurrentIndex(from);
        // The rectangle from data 5 to latitude spans the hidden columns too, so they are in the
        // selection although the user cannot see them.
        table.selectionModel()->select(QItemSelection(from, to), QItemSelectionModel::ClearAndSelect);
    };
    // Compares data 7 to 150 of both stops with the values they were loaded with.
    auto hiddenUntouched = [&] {
        for (int stop = 0; stop < 2; ++stop)
            for (int k = 7; k <= 150; ++k)
                if (window->document().stop(stop).Data[std::size_t(k)] != stop * 100 + k)
                    return false;
        return true;
    };

    select();
    trigger(QKeySequence(Qt::CTRL | Qt::Key_D));
    // Filling down copies the first stop's row: 105 becomes 5 and latitude 35.2 becomes 35.1. One
    // undo takes back both.
    EXPECT_EQ(window->document().stop(1).Data[5], 5);
    EXPECT_EQ(window->document().cellText(1, kLat), QStringLiteral("35.1"));
    EXPECT_TRUE(hiddenUntouched());
    trigger(QKeySequence::Undo);
    EXPECT_EQ(window->document().stop(1).Data[5], 105);
    EXPECT_EQ(window->document().cellText(1, kLat), QStringLiteral("35.2"));

    select();
    trigger(QKeySequence(Qt::CTRL | Qt::Key_R));
    // Filling right takes data 5 as the source and goes on to the next shown column: 5 lands in
    // data 6 and then in latitude. For the second stop the source is 105, past 90, so its latitude
    // stays.
    EXPECT_EQ(window->document().stop(0).Data[6], 5);
    EXPECT_EQ(window->document().cellText(0, kLat), QStringLiteral("5"));
    EXPECT_EQ(window->document().cellText(1, kLat), QStringLiteral("35.2")) << "105 is no latitude";
    EXPECT_TRUE(hiddenUntouched());
    trigger(QKeySequence::Undo);

    select();
    trigger(QKeySequence(Qt::Key_Delete));
    // Deleting sets a fare to 0 but empties a position, as 0 would be a real latitude. Longitude
    // lies outside the selection and stays.
    EXPECT_EQ(window->document().stop(0).Data[5], 0);
    EXPECT_EQ(window->document().stop(1).Data[6], 0);
    EXPECT_EQ(window->document().cellText(1, kLat), QString());
    EXPECT_EQ(window->document().cellText(1, kLon), QStringLiteral("139.2"));
    EXPECT_TRUE(hiddenUntouched());
    trigger(QKeySequence::Undo);
    EXPECT_EQ(window->document().stop(1).Data[6], 106);
    EXPECT_EQ(window->document().cellText(1, kLat), QStringLiteral("35.2"));

    // One column of both stops: both emptied.
    table.setCurrentIndex(table.model()->index(0, kLat));
    table.selectionModel()->select(QItemSelection(table.model()->index(0, kLat), table.model()->index(1, kLat)),
                                   QItemSelectionModel::ClearAndSelect);
    trigger(QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(window->document().cellText(0, kLat), QString());
    EXPECT_EQ(window->document().cellText(1, kLat), QString());
}
