#include "editor/GtfsImportDialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "../gtfs/GtfsFeedFixture.h"
#include "FileBytes.h"
#include "Hy3Bytes.h"
#include "ManualScrollClock.h"
#include "SpinUntil.h"
#include "WhenModal.h"
#include "core/Cp932.h"
#include "editor/EditorWindow.h"
#include "editor/RouteDocument.h"
#include "gtfs/GtfsJapanese.h"

using namespace Qt::StringLiterals;

namespace {

class GtfsImportDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        EditorWindow::Options o;
        o.scrollClock = &clock;
        o.rememberRecent = false;
        // As fd-edit has it: the import's messages in Japanese. Installed before any window, as
        // there: the change of language it posts would reset a message box's own button texts.
        QCoreApplication::installTranslator(&japanese);
        QCoreApplication::sendPostedEvents();
        window = std::make_unique<EditorWindow>(std::move(o));
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        QCoreApplication::removeTranslator(&japanese);
        QCoreApplication::sendPostedEvents();
    }

    QString feed(const GtfsFeedFixture& fixture, const QString& name)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(name.endsWith(u".zip"_s) ? fixture.writeZip(path) : fixture.writeFolder(path));
        return path;
    }

    QString write(const QByteArray& bytes, const QString& name)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeBytes(path, bytes)) << path.toStdString();
        return path;
    }
    static QByteArray read(const QString& path) { return readBytes(path); }

    // The menu entry, as a user picks it.
    void importFromMenu()
    {
        for (QAction* a : window->findChildren<QAction*>())
            if (a->text() == u"GTFS-JPから取り込み(&G)..."_s) {
                a->trigger();
                return;
            }
        ADD_FAILURE() << "no import entry in the menus";
    }

    // The question about unsaved changes, answered with the button of that text.
    static void answer(const QString& button, QString* asked)
    {
        whenModal<QMessageBox>([button, asked](QMessageBox* box) {
            *asked = box->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == button)
                    b->click();
        });
    }

    static bool loaded(GtfsImportDialog* d, const QString& path)
    {
        d->load(path);
        return spinUntil([d] { return !d->loading(); });
    }

    // 駅前 (ticket 1), 市役所 (2, 170 from ticket 1).
    static QByteArray route()
    {
        return le16(2) + hy3Record("\x89\x77\x91\x4F", 1, {}) + hy3Record("\x8E\x73\x96\xF0\x8F\x8A", 2, {170});
    }

    GtfsJapanese japanese;
    ManualScrollClock clock;
    QTemporaryDir dir;
    std::unique_ptr<EditorWindow> window;
};

} // namespace

TEST_F(GtfsImportDialogTest, TheChosenTripOpensAsANewDocumentOnceTheOpenOneIsSaved)
{
    const QString path = write(route(), u"12.hy3"_s);
    ASSERT_TRUE(window->openFile(path));
    ASSERT_TRUE(window->document().setCell(1, RouteDocument::kFirstDataColumn, u"180"_s));
    const QString folder = feed(GtfsFeedFixture::sample(), u"feed.zip"_s);

    QString asked;
    answer(u"保存(&S)"_s, &asked);
    bool listed = false;
    whenModal<GtfsImportDialog>([&](GtfsImportDialog* d) {
        // The question came first, and the change was saved before the feed was chosen.
        EXPECT_EQ(asked, u"変更を保存しますか？"_s);
        EXPECT_EQ(read(path).mid(2 + 308 + 2 + 6 + 2, 2), le16(180));
        ASSERT_TRUE(loaded(d, folder));
        // Routes with their stop patterns, as the command line lists them.
        QTreeWidget& t = d->trips();
        ASSERT_EQ(t.topLevelItemCount(), 2);
        EXPECT_TRUE(t.topLevelItem(0)->text(0).startsWith(u"R1 1 駅前線"_s)) << t.topLevelItem(0)->text(0).toStdString();
        ASSERT_EQ(t.topLevelItem(0)->childCount(), 3);   // T1, T2 and T3 each stop elsewhere
        EXPECT_EQ(t.topLevelItem(0)->child(0)->text(0), u"便 T1"_s);
        EXPECT_EQ(t.topLevelItem(0)->child(0)->text(1), u"車庫前"_s);
        EXPECT_EQ(t.topLevelItem(0)->child(0)->text(3), u"4"_s);
        EXPECT_EQ(t.topLevelItem(0)->child(0)->text(4), u"駅前 → 車庫前"_s);
        listed = true;

        // Direction 1 of route R1 is trip T2; then trip T1 by its own row.
        ASSERT_TRUE(d->chooseRoute(u"R1"_s));
        d->direction().setCurrentIndex(2);
        EXPECT_TRUE(d->statusText().contains(u"便 T2"_s)) << d->statusText().toStdString();
        ASSERT_TRUE(d->chooseTrip(u"T1"_s));
        ASSERT_TRUE(d->ready()) << d->statusText().toStdString();
        EXPECT_TRUE(d->statusText().contains(u"停留所 4"_s)) << d->statusText().toStdString();
        // The fare without a rule is listed before the import is taken.
        ASSERT_EQ(d->warnings().size(), 1) << d->warnings().join(u'\n').toStdString();
        EXPECT_EQ(d->warnings()[0], u"\"市役所\"前\"\" (ゾーン \"Z2\") から \"車庫前\" (ゾーン \"Z3\") までの運賃ルールがありません: 運賃 0"_s);
        d->accept();
    });
    importFromMenu();
    ASSERT_TRUE(listed);

    const RouteDocument& doc = window->document();
    ASSERT_EQ(doc.stopCount(), 4);
    const QStringList names{u"駅前"_s, u"本町, 二丁目"_s, u"市役所\"前\""_s, u"車庫前"_s};
    const int tickets[] = {1, 0, 2, 0};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(doc.stop(s).Chimei, names[s]) << s;
        EXPECT_EQ(doc.stop(s).SeiriNum, tickets[s]) << s;
    }
    EXPECT_EQ(doc.stop(2).Data[1], 210);
    EXPECT_EQ(doc.place(1), (StopPlace{35.1, 139.25, 0}));
    EXPECT_EQ(doc.place(3), (StopPlace{-35.3, 139.0, 0}));
    EXPECT_EQ(doc.stop(3).Data[1], 300);
    ASSERT_EQ(doc.announcements().size(), 4u);
    EXPECT_EQ(doc.announcements()[0].Text, u"このバスは、車庫前行きです。"_s);
    EXPECT_EQ(doc.announcements()[2].Text, u"次は、市役所”前”です。"_s);   // as the file holds it
    // A new document that asks to be saved; the file that was open is as it was saved.
    EXPECT_TRUE(window->filePath().isEmpty());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(read(path).mid(2 + 308 + 2 + 6 + 2, 2), le16(180));

    // Saved, the route takes its announcements and readings along; a reading the folder
    // already has is kept and said so.
    const QString out = dir.filePath(u"out"_s);
    ASSERT_TRUE(QDir().mkpath(out));
    const QByteArray readings("\"本町, 二丁目\",ほんちょう\n");
    write(readings, u"out/readings.csv"_s);
    ASSERT_TRUE(window->saveAs(QDir(out).filePath(u"7.hy3"_s)));
    EXPECT_FALSE(window->isWindowModified());
    QByteArray written = read(QDir(out).filePath(u"7.hy3"_s));
    EXPECT_EQ(written.left(2), le16(4));
    EXPECT_TRUE(read(QDir(out).filePath(u"7tp.csv"_s)).startsWith(Cp932::encode(u"\"このバスは、車庫前行きです。\""_s)));
    EXPECT_EQ(read(QDir(out).filePath(u"readings.csv"_s)), readings + "駅前,えきまえ\n");
    EXPECT_TRUE(read(QDir(out).filePath(u"7pos.csv"_s)).contains("35.1,139.25")) << read(QDir(out).filePath(u"7pos.csv"_s)).toStdString();
    EXPECT_TRUE(window->lastMessage().contains(u"ほんまちにちょうめ"_s)) << window->lastMessage().toStdString();
}

// A reading goes to readings.csv with its stop's name: not for a stop renamed before the
// save, and with the next save once the name is back.
TEST_F(GtfsImportDialogTest, ReadingsGoOnlyWithTheNamesTheSavedRouteHas)
{
    const QString folder = feed(GtfsFeedFixture::sample(), u"feed"_s);
    whenModal<GtfsImportDialog>([&](GtfsImportDialog* d) {
        ASSERT_TRUE(loaded(d, folder));
        ASSERT_TRUE(d->chooseRoute(u"R1"_s));
        ASSERT_TRUE(d->chooseTrip(u"T1"_s));
        ASSERT_TRUE(d->ready()) << d->statusText().toStdString();
        d->accept();
    });
    importFromMenu();
    ASSERT_EQ(window->document().stopCount(), 4);
    ASSERT_TRUE(window->document().setCell(0, RouteDocument::kNameColumn, u"駅前広場"_s));
    const QString out = dir.filePath(u"out"_s);
    ASSERT_TRUE(QDir().mkpath(out));
    const QString readings = QDir(out).filePath(u"readings.csv"_s);
    ASSERT_TRUE(window->saveAs(QDir(out).filePath(u"7.hy3"_s)));
    EXPECT_TRUE(read(readings).contains("ほんまちにちょうめ")) << read(readings).toStdString();
    EXPECT_FALSE(read(readings).contains("えきまえ")) << read(readings).toStdString();

    ASSERT_TRUE(window->document().setCell(0, RouteDocument::kNameColumn, u"駅前"_s));
    ASSERT_TRUE(window->save());
    EXPECT_TRUE(read(readings).endsWith("駅前,えきまえ\n")) << read(readings).toStdString();
    EXPECT_EQ(read(readings).count("ほんまちにちょうめ"), 1);
}

TEST_F(GtfsImportDialogTest, AStoppedOrCancelledImportChangesNothing)
{
    const QString path = write(route(), u"12.hy3"_s);
    ASSERT_TRUE(window->openFile(path));
    ASSERT_TRUE(window->document().setCell(0, RouteDocument::kNameColumn, u"駅"_s));
    const int steps = window->document().fareUndo().count();
    const QString folder = feed(GtfsFeedFixture::sample(), u"feed"_s);

    QString asked;
    answer(u"保存しない(&N)"_s, &asked);
    bool seen = false;
    whenModal<GtfsImportDialog>([&](GtfsImportDialog* d) {
        // Stopped at once: whatever the reading got is dropped.
        d->load(folder);
        ASSERT_TRUE(d->loading());
        EXPECT_TRUE(d->stopButton().isEnabled());
        d->stopButton().click();
        EXPECT_FALSE(d->loading());
        spinUntil([] { return false; }, 100);   // a late result of the reading must not come in
        EXPECT_EQ(d->trips().topLevelItemCount(), 0);
        EXPECT_FALSE(d->ready());
        EXPECT_TRUE(d->statusText().contains(u"中止"_s)) << d->statusText().toStdString();

        // Read in full and a trip chosen, then キャンセル.
        ASSERT_TRUE(loaded(d, folder));
        ASSERT_TRUE(d->ready());
        seen = true;
        d->reject();
    });
    importFromMenu();
    ASSERT_TRUE(seen);
    EXPECT_EQ(asked, u"変更を保存しますか？"_s);
    EXPECT_EQ(window->filePath(), QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(window->document().stop(0).Chimei, u"駅"_s);
    EXPECT_EQ(window->document().stopCount(), 2);
    EXPECT_EQ(window->document().fareUndo().count(), steps);
    EXPECT_TRUE(window->isWindowModified());

    // キャンセル at the question: no dialog at all.
    answer(u"キャンセル"_s, &asked);
    bool opened = false;
    whenModal<GtfsImportDialog>([&](GtfsImportDialog*) { opened = true; }, 40);
    importFromMenu();
    spinUntil([] { return false; }, 400);
    EXPECT_FALSE(opened);
    EXPECT_EQ(window->document().stop(0).Chimei, u"駅"_s);
}

TEST_F(GtfsImportDialogTest, ProblemsOfTheFeedAreShownByFileAndLine)
{
    GtfsImportDialog d;
    d.show();
    // Shift_JIS stops: read, and said so.
    GtfsFeedFixture sjis = GtfsFeedFixture::sample();
    sjis.files[u"stops.txt"_s] = Cp932::encode(QString::fromUtf8(sjis.files[u"stops.txt"_s]));
    ASSERT_TRUE(loaded(&d, feed(sjis, u"sjis"_s)));
    ASSERT_TRUE(d.ready());
    EXPECT_TRUE(d.warnings().contains(u"stops.txt は UTF-8 ではありません (2 行目): Shift_JIS (コードページ 932) として読みました"_s))
        << d.warnings().join(u'\n').toStdString();
    // From the keyboard: the list has the focus once read, ↓ takes the first trip, Enter imports it.
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Return}) {
        ASSERT_EQ(QApplication::focusWidget(), &d.trips());
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
    }
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.statusText().contains(u"便 T1"_s)) << d.statusText().toStdString();
    d.show();

    // A bad line: nothing to choose, OK refused, the file and line named.
    GtfsFeedFixture bad = GtfsFeedFixture::sample();
    bad.files[u"stop_times.txt"_s] = "trip_id,stop_id,stop_sequence\nT1,S1,1\nT1,S2,x\n";
    ASSERT_TRUE(loaded(&d, feed(bad, u"bad"_s)));
    EXPECT_FALSE(d.ready());
    EXPECT_EQ(d.trips().topLevelItemCount(), 0);
    EXPECT_TRUE(d.statusText().endsWith(u"stop_times.txt 3 行目: stop_sequence \"x\" が整数ではありません"_s))
        << d.statusText().toStdString();
    d.accept();
    EXPECT_TRUE(d.isVisible());

    // A trip that cannot be built (a stop stops.txt lacks) is named when it is chosen.
    GtfsFeedFixture missing = GtfsFeedFixture::sample();
    missing.files[u"stop_times.txt"_s] += "T1,1,1,S9,40,0,0\n";
    ASSERT_TRUE(loaded(&d, feed(missing, u"missing"_s)));
    ASSERT_TRUE(d.chooseTrip(u"T1"_s));
    EXPECT_FALSE(d.ready());
    EXPECT_EQ(d.statusText(), u"この便は取り込めません:\nstop_times.txt: 便 \"T1\" の停留所 \"S9\" が stops.txt にありません"_s)
        << d.statusText().toStdString();

    // No feed there.
    ASSERT_TRUE(loaded(&d, dir.filePath(u"nothing"_s)));
    EXPECT_FALSE(d.ready());
    EXPECT_EQ(d.statusText(), u"フィードを読み込めません:\n%1 が見つかりません"_s.arg(dir.filePath(u"nothing"_s)));
}
