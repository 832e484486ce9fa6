/*
 * Checks the latitude and longitude columns of the stop table without opening a window: a
 * RouteDocument holds the stops and a StopTableModel shows them. Most of the tests start from a
 * small route whose positions are loaded from CSV text, change it through the model or straight on
 * the document, and read the outcome back through either. Edits go on the document's undo stack,
 * so undoing to the start must give back the loaded positions. Rows count from 0 while the CSV and
 * the messages number stops from 1: row 2 is stop 3.
 */
#include <QBrush>
#include <QColor>
#include <gtest/gtest.h>

#include "editor/RouteDocument.h"
#include "editor/StopTableModel.h"

namespace {

constexpr int kLat = RouteDocument::kLatColumn;
constexpr int kLon = RouteDocument::kLonColumn;

// Four stops A..D; A, B and D have positions (D with a radius), C has none.
std::unique_ptr<RouteDocument> route()
{
    auto doc = std::make_unique<RouteDocument>();
    std::vector<StopRecord> stops(4);
    for (int i = 0; i < 4; ++i)
        stops[std::size_t(i)].Chimei = QString(QChar(u'A' + i));
    doc->startNew(stops);
    QStringList problems;
    // The lines name stops 1, 2 and 4; having no line for stop 3 is what leaves C, row 2, without
    // a position. An empty radius still needs its comma, as the header names four columns.
    EXPECT_TRUE(doc->loadPositions("stop,lat,lon,radius_m\n1,35.1,139.1,\n2,35.2,139.2,\n4,35.4,139.4,25\n", &problems));
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    return doc;
}

// Each stop's name with its position as the table shows it: "A 35.1 139.1".
QStringList rows(const StopTableModel& model)
{
    // trimmed() cuts at the ends alone: a stop without a position shrinks to "C" and a blank one
    // to "", but a missing latitude keeps both separators, as in "B  139.2" with two spaces.
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << QStringLiteral("%1 %2 %3")
                   .arg(model.index(r, 0).data().toString(), model.index(r, kLat).data().toString(),
                        model.index(r, kLon).data().toString())
                   .trimmed();
    return out;
}

// Keeps the document's order, so a test can compare the whole list and an extra problem fails it
// too.
QStringList problemTexts(const RouteDocument& doc)
{
    QStringList out;
    for (const RouteProblem& p : doc.positionProblems())
        out << p.text;
    return out;
}

// A cell without a background gives a default brush, which is black, so it counts as unmarked.
bool marked(const StopTableModel& model, int row, int column)
{
    return model.index(row, column).data(Qt::BackgroundRole).value<QBrush>().color() == QColor(0xFF, 0xF0, 0xB0);
}

} // namespace

TEST(PositionColumnsTest, TwoColumnsAfterTheDataColumns)
{
    auto doc = route();
    StopTableModel model(*doc);
    EXPECT_EQ(model.columnCount(), RouteDocument::kFirstDataColumn + 150 + 2);
    EXPECT_EQ(kLat, model.columnCount() - 2);
    EXPECT_EQ(model.headerData(RouteDocument::kDataColumnEnd - 1, Qt::Horizontal).toString(), QStringLiteral("データ150"));
    EXPECT_EQ(model.headerData(kLat, Qt::Horizontal).toString(), QStringLiteral("緯度"));
    EXPECT_EQ(model.headerData(kLon, Qt::Horizontal).toString(), QStringLiteral("経度"));
    EXPECT_TRUE(model.flags(model.index(0, kLat)) & Qt::ItemIsEditable);
    EXPECT_EQ(rows(model), (QStringList{"A 35.1 139.1", "B 35.2 139.2", "C", "D 35.4 139.4"}));
}

TEST(PositionColumnsTest, EditsAreCheckedAndUndone)
{
    auto doc = route();
    StopTableModel model(*doc);
    QStringList rejected;
    // Collects the reasons the model signals, since setData itself returns no more than false.
    QObject::connect(&model, &StopTableModel::editRejected, [&rejected](const QString& why) { rejected << why; });

    EXPECT_TRUE(model.setData(model.index(2, kLat), QStringLiteral(" 35.3 ")));
    // Trailing zeros are not kept: the cell shows 139.3, and an editor opened on it starts from
    // the same text.
    EXPECT_TRUE(model.setData(model.index(2, kLon), QStringLiteral("139.30000")));
    EXPECT_EQ(model.index(2, kLon).data().toString(), QStringLiteral("139.3"));
    EXPECT_EQ(model.index(2, kLon).data(Qt::EditRole).toString(), QStringLiteral("139.3"));
    // Each accepted cell is an undo step of its own. Step 1 is the second edit, and its text names
    // row 2 as stop 3.
    EXPECT_EQ(doc->fareUndo().count(), 2);
    EXPECT_EQ(doc->fareUndo().text(1), QStringLiteral("3 の 経度"));
    EXPECT_TRUE(doc->fareModified());

    // What is not decimal degrees in range is refused with the column's words; nothing changes.
    struct Bad {
        int column;
        const char* text;
    };
    // Values just past either limit come first, then text that is no plain number. nan and inf
    // have their own cases because number parsers commonly accept them.
    for (const Bad& bad : {Bad{kLat, "90.5"}, Bad{kLat, "-91"}, Bad{kLon, "180.01"}, Bad{kLon, "-200"},
                           Bad{kLat, "北緯35"}, Bad{kLat, "35,6"}, Bad{kLon, "nan"}, Bad{kLon, "inf"}}) {
        EXPECT_FALSE(model.setData(model.index(0, bad.column), QString::fromUtf8(bad.text))) << bad.text;
        ASSERT_FALSE(rejected.isEmpty()) << bad.text;
        // Taken off the list so that the next round's check for a reason cannot be met by this
        // one.
        const QString why = rejected.takeLast();
        EXPECT_TRUE(why.startsWith(bad.column == kLat ? QStringLiteral("緯度: ") : QStringLiteral("経度: "))) << qPrintable(why);
        EXPECT_TRUE(why.contains(bad.column == kLat ? QStringLiteral("-90 から 90") : QStringLiteral("-180 から 180")))
            << qPrintable(why);
    }
    // Still the two steps from before: a refused value leaves nothing to undo.
    EXPECT_EQ(doc->fareUndo().count(), 2);
    // The limits themselves belong to the range.
    EXPECT_TRUE(model.setData(model.index(0, kLat), QStringLiteral("-90")));
    EXPECT_TRUE(model.setData(model.index(0, kLon), QStringLiteral("180")));

    // An empty cell is no position.
    EXPECT_TRUE(model.setData(model.index(1, kLat), QString()));
    EXPECT_EQ(rows(model), (QStringList{"A -90 180", "B  139.2", "C 35.3 139.3", "D 35.4 139.4"}));
    while (doc->fareUndo().canUndo())
        doc->fareUndo().undo();
    EXPECT_EQ(rows(model), (QStringList{"A 35.1 139.1", "B 35.2 139.2", "C", "D 35.4 139.4"}));
    // Back at the loaded state, the positions no longer count as changed.
    EXPECT_FALSE(doc->positionsModified());
}

TEST(PositionColumnsTest, PositionsStayWithTheirStops)
{
    auto doc = route();
    StopTableModel model(*doc);
    const QStringList start = rows(model);

    doc->insertStops(1, 1);
    EXPECT_EQ(rows(model), (QStringList{"A 35.1 139.1", "", "B 35.2 139.2", "C", "D 35.4 139.4"}));
    // D is now at row 4, so its copy lands at row 5. The table has no radius column, so the radius
    // is checked on the document.
    doc->duplicateStops(4, 1);
    EXPECT_EQ(rows(model).last(), QStringLiteral("D 35.4 139.4"));
    EXPECT_EQ(doc->place(5).radius, 25);
    // Takes out A and the blank stop; the first D then stands at row 2 and moves up two rows to
    // the top.
    doc->removeStops(0, 2);
    EXPECT_EQ(rows(model), (QStringList{"B 35.2 139.2", "C", "D 35.4 139.4", "D 35.4 139.4"}));
    ASSERT_TRUE(doc->moveStops(2, 1, -2));
    EXPECT_EQ(rows(model), (QStringList{"D 35.4 139.4", "B 35.2 139.2", "C", "D 35.4 139.4"}));
    EXPECT_EQ(doc->place(0).radius, 25);
    // The file numbers the stops as they now stand.
    EXPECT_EQ(doc->positionBytes(), QByteArray("stop,lat,lon,radius_m\n1,35.4,139.4,25\n2,35.2,139.2,\n4,35.4,139.4,25\n"));

    // Pasted, copied and filled like the other cells; a paste past the end adds stops with positions.
    QString error;
    // Three lines from row 2 on need rows 2 to 4, but the route has four stops, so a fifth is
    // added.
    ASSERT_TRUE(doc->pasteBlock(2, kLat, QStringLiteral("35.3\t139.3\n35.5\t139.5\n35.6\t139.6\n"), &error))
        << qPrintable(error);
    EXPECT_EQ(doc->copyBlock(2, kLat, 4, kLon), QStringLiteral("35.3\t139.3\n35.5\t139.5\n35.6\t139.6\n"));
    EXPECT_EQ(model.rowCount(), 5);
    // Longitude 200 is past 180. The latitude 35 beside it must not be taken either: the fill
    // below still copies 35.4 from row 0.
    EXPECT_FALSE(doc->pasteBlock(0, kLat, QStringLiteral("35\t200\n"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("停留所 1, 経度: "))) << qPrintable(error);
    // Starting at the last column, the second value has no column to go to, so the block is
    // refused.
    EXPECT_FALSE(doc->pasteBlock(0, kLon, QStringLiteral("139\t1\n"), &error));
    doc->fillDown(0, kLat, 1, kLon);
    EXPECT_EQ(doc->copyBlock(1, kLat, 1, kLon), QStringLiteral("35.4\t139.4\n"));

    while (doc->fareUndo().canUndo())
        doc->fareUndo().undo();
    EXPECT_EQ(rows(model), start);
    EXPECT_FALSE(doc->positionsModified());
}

TEST(PositionColumnsTest, MissingAndFarApartPositionsAreNamedAndMarked)
{
    // A route that keeps no positions has none missing.
    RouteDocument none;
    none.startNew(std::vector<StopRecord>(3));
    EXPECT_TRUE(none.positionProblems().empty());

    auto doc = route();
    StopTableModel model(*doc);
    // The one stop without a position is reported; both of its cells are marked and carry the
    // message as tooltip.
    EXPECT_EQ(problemTexts(*doc), QStringList{QStringLiteral("停留所 3: 位置 (緯度・経度) がありません")});
    EXPECT_TRUE(marked(model, 2, kLat));
    EXPECT_TRUE(marked(model, 2, kLon));
    EXPECT_FALSE(marked(model, 1, kLat));
    EXPECT_EQ(model.index(2, kLon).data(Qt::ToolTipRole).toString(), QStringLiteral("停留所 3: 位置 (緯度・経度) がありません"));

    // Half a position is not one; stop 3 at 35.9 is 78 km from stop 2 and 56 km from stop 4.
    doc->setCell(2, kLat, QStringLiteral("35.9"));
    EXPECT_EQ(problemTexts(*doc), QStringList{QStringLiteral("停留所 3: 経度がないため位置は保存されません")});
    // With the latitude typed, the mark stays on the cell that is still empty.
    EXPECT_TRUE(marked(model, 2, kLon));
    EXPECT_FALSE(marked(model, 2, kLat));
    doc->setCell(2, kLon, QStringLiteral("139.3"));
    EXPECT_EQ(problemTexts(*doc), (QStringList{QStringLiteral("停留所 2 と 3 が 78.4 km 離れています (50 km を超えます)"),
                                               QStringLiteral("停留所 3 と 4 が 56.3 km 離れています (50 km を超えます)")}));
    // A pair too far apart marks its stops at the latitude, here rows 2 and 3.
    EXPECT_TRUE(marked(model, 2, kLat));
    EXPECT_TRUE(marked(model, 3, kLat));
    // An edit of one stop marks the next one again.
    doc->setCell(2, kLat, QStringLiteral("35.3"));
    // At 35.3 stop 3 is about 14 km from both neighbours, so row 3 loses its mark though it was
    // not edited itself.
    EXPECT_TRUE(problemTexts(*doc).isEmpty());
    EXPECT_FALSE(marked(model, 3, kLat));

    // Named in the route's problems, as warnings: the fare file can still be used.
    doc->setCell(1, kLon, QString());
    bool named = false;
    // The text numbers the stop from 1, the stop field from 0: stop 2 is p.stop 1.
    for (const RouteProblem& p : doc->problems())
        named |= p.text == QStringLiteral("停留所 2: 経度がないため位置は保存されません") && p.stop == 1 && p.column == kLon
              && p.level == RouteProblem::Level::Warning;
    EXPECT_TRUE(named);
}

TEST(PositionColumnsTest, AFileOutOfRangeOrBrokenIsNamed)
{
    RouteDocument doc;
    doc.startNew(std::vector<StopRecord>(2));
    QStringList problems;
    // A latitude of 95 is loaded and shown, unlike a typed one, and reported afterwards. Of two
    // lines for stop 1 the first counts, so the cell holds 95 and not 35.
    EXPECT_TRUE(doc.loadPositions("stop,lat,lon\n1,95,139\n1,35,139\n2,35,139\n", &problems));
    EXPECT_EQ(problems, QStringList{QStringLiteral("line 3: stop 1 is given again (first on line 2); this line is left out")});
    EXPECT_EQ(doc.cellText(0, kLat), QStringLiteral("95"));
    // The single entry also shows that no distance to stop 2 is reported for a place out of range.
    ASSERT_EQ(doc.positionProblems().size(), 1u);
    EXPECT_EQ(doc.positionProblems()[0].text, QStringLiteral("停留所 1: 位置 95, 139 は範囲外です (緯度 -90〜90, 経度 -180〜180)"));
    EXPECT_EQ(doc.positionProblems()[0].column, kLat);

    EXPECT_FALSE(doc.loadPositions("name,lat,lon\n", &problems));
    // One entry again, though the list still held one from the call before: loading replaces the
    // list. The failed load also drops the positions loaded earlier.
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(QStringLiteral("stop, lat and lon")));
    EXPECT_FALSE(doc.hasPositions());
    // Nothing to write over the file that could not be read.
    EXPECT_FALSE(doc.positionsModified());
}
