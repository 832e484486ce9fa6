/*
 * Checks that a route's stops and announcements survive loading, editing, undoing and saving
 * without bytes changing that nobody edited. Small helpers build fare files byte by byte and lists
 * of named stops; a test loads or sets them, edits through the document's methods, then compares
 * saved bytes, cell values or problem texts. The expected state after an edit often builds on the
 * previous step, so the undo calls between checks matter: they restore the starting point the next
 * check counts on. Fares and announcements have separate undo stacks.
 */
#include "editor/RouteDocument.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include "core/Cp932.h"
#include "core/Hy3File.h"
#include "editor/FareChart.h"

namespace {

// Low byte first, so 300 becomes 2C 01. The cast to unsigned wraps negative values into two's
// complement: -1 becomes FF FF, which lets the tests write markers and a negative stop count.
QByteArray le16(int v)
{
    char b[2];
    qToLittleEndian<std::uint16_t>(std::uint16_t(v), b);
    return QByteArray(b, 2);
}

// One stop as the fare file stores it: name length, name bytes, ticket number, then 150 values,
// each number in two bytes. That makes 304 bytes plus the name. Only value 1 is chosen by the
// caller; values 2 to 150 hold their own index, so a shifted or misplaced column shows up in a
// byte comparison.
QByteArray record(const QByteArray& name, int seiri, int d1)
{
    QByteArray r = le16(int(name.size())) + name + le16(seiri) + le16(d1);
    for (int k = 2; k <= 150; ++k)
        r += le16(k);
    return r;
}

// Three stops, a name that does not round-trip (0x81 0x20 is no CP932 pair) and bytes after the end.
QByteArray odd()
{
    return le16(3) + record("\x89\x77\x91\x4F", 1, 170) + record("\x81\x20", 2, 190) + record("C", 3, -1) + "tail";
}

// Tickets run from 1 in list order, so the stop at index i has ticket i + 1 and its fares stand in
// Data[i + 1] of later stops. Tests that need a stop without a ticket overwrite SeiriNum
// afterwards.
std::vector<StopRecord> stopsNamed(const QStringList& names)
{
    std::vector<StopRecord> stops(std::size_t(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        stops[std::size_t(i)].Chimei = names.at(i);
        stops[std::size_t(i)].SeiriNum = std::int16_t(i + 1);
    }
    return stops;
}

QStringList names(const RouteDocument& doc)
{
    QStringList out;
    for (const StopRecord& s : doc.stops())
        out << s.Chimei;
    return out;
}

// A refused save fails the calling test with the document's own message, but the test goes on with
// whatever is in the array.
QByteArray bytesOf(const RouteDocument& doc)
{
    QByteArray out;
    QString error;
    EXPECT_TRUE(doc.fareBytes(out, &error)) << qPrintable(error);
    return out;
}

} // namespace

TEST(RouteDocumentTest, UnchangedFileSavesItsOwnBytes)
{
    RouteDocument doc;
    QStringList problems;
    ASSERT_TRUE(doc.loadFare(odd(), &problems));
    EXPECT_EQ(doc.stopCount(), 3);
    // The bytes after the last stop must come back too, which a file written anew from the stops
    // would not have.
    EXPECT_EQ(bytesOf(doc), odd());

    // An edit undone is unchanged too; a real edit writes the file anew, only stop 1's name differs.
    ASSERT_TRUE(doc.setCell(0, RouteDocument::kNameColumn, QStringLiteral("ABC")));
    EXPECT_TRUE(doc.fareModified());
    doc.fareUndo().undo();
    EXPECT_EQ(bytesOf(doc), odd());
    doc.fareUndo().redo();
    // The undecodable name keeps its bytes (and is marked) until it is edited itself.
    EXPECT_EQ(bytesOf(doc), le16(3) + record("ABC", 1, 170) + record("\x81\x20", 2, 190) + record("C", 3, -1));
    // The problem text spells the unreadable bytes in hex, so the search is for "81 20" and not
    // for a character.
    bool marked = false;
    for (const RouteProblem& p : doc.stopProblems(1))
        marked |= p.text.contains(QStringLiteral("81 20"));
    EXPECT_TRUE(marked);
    doc.duplicateStops(1, 1);
    // The copy of stop 2 lands right after it. Its offset is 2 bytes of stop count, 307 for "ABC"
    // (304 + 3) and 306 for the two-byte name; the 4 bytes read there are the copy's name length
    // and name.
    EXPECT_EQ(bytesOf(doc).mid(2 + 307 + 306, 4), le16(2) + "\x81\x20") << "a copy keeps them too";
    doc.fareUndo().undo();
    // Editing the name gives up the kept bytes: the whole text, with whatever the bad pair was
    // decoded to, is now encoded afresh. The expected value goes through the same decode and
    // encode.
    ASSERT_TRUE(doc.setCell(1, RouteDocument::kNameColumn, doc.stop(1).Chimei + QStringLiteral("前")));
    const QByteArray stop2 = Cp932::encode(Cp932::decode("\x81\x20") + QStringLiteral("前"));
    EXPECT_EQ(bytesOf(doc), le16(3) + record("ABC", 1, 170) + record(stop2, 2, 190) + record("C", 3, -1));
}

TEST(RouteDocumentTest, DamagedFilesOpenWhatCanBeRead)
{
    struct Case {
        QByteArray bytes;
        int stops;
        const char* problem;
    };
    // How much survives depends on where the file breaks off. One stray byte after stop 1 is too
    // short even for a name length, so one stop remains; a second stop whose name is complete but
    // whose numbers are absent still counts, giving two.
    const Case cases[] = {
        {QByteArray(), 0, "停留所の数が 0 です"},
        {le16(2) + record("A", 1, 5) + "\x01", 1, "停留所 2 (全 2) の途中で終わっています"},
        {le16(300) + record("A", 1, 5) + le16(1) + "B", 2, "停留所 2 (全 300) の途中で終わっています"},
        {le16(-4), 0, "負の値"},
        {odd(), 3, "Shift_JIS として正しく読めません"},
    };
    for (const Case& c : cases) {
        RouteDocument doc;
        QStringList problems;
        doc.loadFare(c.bytes, &problems);
        EXPECT_EQ(doc.stopCount(), c.stops);
        EXPECT_TRUE(problems.join(u'\n').contains(QString::fromUtf8(c.problem))) << qPrintable(problems.join(u'\n'));
        // They hold while the file would be written back as read, and go with a change.
        EXPECT_EQ(doc.fileProblems(), problems);
        doc.insertStops(0, 1);
        EXPECT_TRUE(doc.fileProblems().isEmpty());
        doc.fareUndo().undo();
        EXPECT_EQ(doc.fileProblems(), problems);
    }
}

TEST(RouteDocumentTest, ChartCellsWriteOnlyWhatChanged)
{
    // Ticket 1 at A, none at B, ticket 2 at C; D holds -1 markers and a value outside the triangle.
    std::vector<StopRecord> stops = stopsNamed({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                                QStringLiteral("D")});
    // The tickets become 1, 0, 2, 3, so a stop's index and its ticket no longer agree and a mix-up
    // of the two would be caught.
    stops[1].SeiriNum = 0;
    stops[2].SeiriNum = 2;
    stops[3].SeiriNum = 3;
    stops[3].Data[1] = -1;
    stops[3].Data[2] = 170;
    stops[0].Data[2] = 55;   // outside the triangle: kept
    struct Case {
        const char* what;
        std::vector<FareChart::Cell> cells;
        bool changes;
        // Here column is the index into Data, while a chart cell's column is the index of the
        // boarding stop. The cell {3, 0, 210} boards at stop A, whose ticket is 1, so Data[1] of
        // stop 3 is expected to change.
        int row, column, value;
    };
    const Case cases[] = {
        {"nothing", {}, false, 0, 0, 0},
        {"the same values again", {{3, 0, -1}, {3, 2, 170}}, false, 0, 0, 0},
        {"a stop without a ticket has no column", {{3, 1, 300}}, false, 0, 0, 0},
        {"one fare", {{3, 2, 190}}, true, 3, 2, 190},
        {"a marker becomes a fare", {{3, 0, 210}}, true, 3, 1, 210},
    };
    for (const Case& c : cases) {
        RouteDocument doc;
        doc.startNew(stops);
        EXPECT_EQ(doc.setChartCells(c.cells, QStringLiteral("運賃表で入力")), c.changes) << c.what;
        // Input that changes nothing must leave no undo step, or the user would undo without
        // seeing an effect.
        EXPECT_EQ(doc.fareUndo().count(), c.changes ? 1 : 0) << c.what;
        std::vector<StopRecord> expected = stops;
        if (c.changes)
            expected[std::size_t(c.row)].Data[std::size_t(c.column)] = std::int16_t(c.value);
        // Comparing all stops also proves that untouched -1 markers and the 55 outside the
        // triangle stay as they were.
        EXPECT_EQ(doc.stops(), expected) << c.what;
    }
}

TEST(RouteDocumentTest, CellsTakeOnlyWhatTheColumnHolds)
{
    RouteDocument doc;
    doc.replaceStops(stopsNamed({QStringLiteral("A"), QStringLiteral("B")}), QString());
    QString error;
    // Values are signed 16-bit, so 32768 is one too many, and the message must name the limit.
    EXPECT_FALSE(doc.setCell(0, RouteDocument::kFirstDataColumn, QStringLiteral("32768"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("32767")));
    EXPECT_FALSE(doc.setCell(0, RouteDocument::kTicketColumn, QStringLiteral("x"), &error));
    // The last data column is 149 after the first and maps to Data[150]; Data[0] has no column
    // here. Blanks around the number are ignored, and the lowest 16-bit value is accepted.
    EXPECT_TRUE(doc.setCell(0, RouteDocument::kFirstDataColumn + 149, QStringLiteral(" -32768 ")));
    EXPECT_EQ(doc.stop(0).Data[150], -32768);
    EXPECT_TRUE(doc.setCell(1, RouteDocument::kFirstDataColumn, QString()));
    EXPECT_EQ(doc.stop(1).Data[1], 0);
}

TEST(RouteDocumentTest, PasteIsAllOrNothingAndOneUndo)
{
    RouteDocument doc;
    doc.replaceStops(stopsNamed({QStringLiteral("A"), QStringLiteral("B")}), QString());
    const int before = doc.fareUndo().count();

    QString error;
    // The fault is in the second row, after a valid first one. The unchanged undo count shows that
    // no step was made for the valid part, and the message counts stops from 1.
    EXPECT_FALSE(doc.pasteBlock(0, RouteDocument::kFirstDataColumn, QStringLiteral("1\t2\n3\tx\n"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("停留所 2"))) << qPrintable(error);
    EXPECT_EQ(doc.fareUndo().count(), before);

    // From a spreadsheet: CR LF, a final line end; a third row adds a stop.
    ASSERT_TRUE(doc.pasteBlock(1, RouteDocument::kNameColumn, QStringLiteral("X\t7\t100\r\nY\t8\t200\r\n"), &error))
        << qPrintable(error);
    EXPECT_EQ(names(doc), (QStringList{QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("Y")}));
    EXPECT_EQ(doc.stop(2).SeiriNum, 8);
    EXPECT_EQ(doc.stop(2).Data[1], 200);
    // Both corners are included: rows 1 to 2, columns 0 to 2. Copied text ends each row with a
    // bare line feed, even though the pasted text had CR LF.
    EXPECT_EQ(doc.copyBlock(1, 0, 2, 2), QStringLiteral("X\t7\t100\nY\t8\t200\n"));
    doc.fareUndo().undo();
    EXPECT_EQ(names(doc), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

TEST(RouteDocumentTest, StopsInsertDeleteDuplicateMoveAndUndo)
{
    RouteDocument doc;
    doc.replaceStops(stopsNamed({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}),
                     QString());
    const std::vector<StopRecord> start = doc.stops();
    doc.insertStops(1, 2);
    EXPECT_EQ(names(doc), (QStringList{QStringLiteral("A"), QString(), QString(), QStringLiteral("B"),
                                       QStringLiteral("C"), QStringLiteral("D")}));
    // This takes the two blank stops out again, so the duplication below starts from A, B, C, D.
    // The copies go after the whole block, not after each stop.
    doc.removeStops(1, 2);
    doc.duplicateStops(1, 2);
    EXPECT_EQ(names(doc), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                       QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}));
    doc.fareUndo().undo();
    // The arguments are first stop, count and distance: A and B move two places down, past C and
    // D. Below, the single stop at index 3 moves three up to the front.
    EXPECT_TRUE(doc.moveStops(0, 2, 2));
    EXPECT_EQ(names(doc), (QStringList{QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_TRUE(doc.moveStops(3, 1, -3));
    EXPECT_EQ(names(doc), (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("A")}));
    // A move that would push the block past either end is refused as a whole.
    EXPECT_FALSE(doc.moveStops(3, 1, 1));
    EXPECT_FALSE(doc.moveStops(0, 1, -1));
    // Step 1 is the replaceStops call that filled the document, and start was taken after it.
    // Undoing that step as well would go back to the state before the stops were set.
    while (doc.fareUndo().canUndo() && doc.fareUndo().index() > 1)
        doc.fareUndo().undo();
    EXPECT_EQ(doc.stops(), start);
}

TEST(RouteDocumentTest, FillDownAndRight)
{
    RouteDocument doc;
    doc.replaceStops(stopsNamed({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}), QString());
    const int d1 = RouteDocument::kFirstDataColumn;
    doc.setCell(0, d1, QStringLiteral("170"));
    doc.setCell(0, d1 + 1, QStringLiteral("190"));
    // The top row of the block is copied into the rows below, so both fares reach stops 2 and 3.
    doc.fillDown(0, d1, 2, d1 + 1);
    EXPECT_EQ(doc.copyBlock(0, d1, 2, d1 + 1), QStringLiteral("170\t190\n170\t190\n170\t190\n"));
    // The leftmost column is the source, so 190 in the first two rows is overwritten by 170. The
    // third row lies outside the block and keeps its 190 and zeros.
    doc.fillRight(0, d1, 1, d1 + 3);
    EXPECT_EQ(doc.copyBlock(0, d1, 2, d1 + 3), QStringLiteral("170\t170\t170\t170\n170\t170\t170\t170\n170\t190\t0\t0\n"));
    // Names copied right do not turn into numbers.
    doc.fillRight(0, RouteDocument::kNameColumn, 0, RouteDocument::kTicketColumn);
    EXPECT_EQ(doc.stop(0).SeiriNum, 1);
}

TEST(RouteDocumentTest, ChecksNameTheProblems)
{
    RouteDocument doc;
    // Asks the document for its problems anew on each call, so the result follows the stops set
    // just before.
    auto texts = [&doc](RouteProblem::Level level) {
        QStringList out;
        for (const RouteProblem& p : doc.problems())
            if (p.level == level)
                out << p.text;
        return out.join(u'\n');
    };
    EXPECT_TRUE(texts(RouteProblem::Level::Error).contains(QStringLiteral("停留所がありません")));
    doc.replaceStops(stopsNamed({QStringLiteral("A")}), QString());
    EXPECT_TRUE(texts(RouteProblem::Level::Error).contains(QStringLiteral("1つだけ")));

    // "A駅" splits 駅 over two pieces; € is not in code page 932; ① is not in the 16-dot faces.
    doc.replaceStops(stopsNamed({QStringLiteral("A駅"), QStringLiteral("x€"), QStringLiteral("丸①"),
                                 QStringLiteral("バス停ー")}), QString());
    EXPECT_TRUE(doc.hasErrors());
    EXPECT_TRUE(texts(RouteProblem::Level::Error).contains(QStringLiteral("停留所 2: Shift_JIS にない文字があります: €")));
    const QString warnings = texts(RouteProblem::Level::Warning);
    EXPECT_TRUE(warnings.contains(QStringLiteral("停留所 1: 表示器で2バイトずつ区切ると文字が割れます: 駅"))) << qPrintable(warnings);
    EXPECT_TRUE(warnings.contains(QStringLiteral("停留所 3: 16ドットの書体にない文字があります: ①"))) << qPrintable(warnings);
    // Each character of this name takes two bytes, so cutting into pairs splits none of them, and
    // the long vowel mark must not be reported as absent from the typeface.
    EXPECT_FALSE(warnings.contains(QStringLiteral("停留所 4"))) << qPrintable(warnings);
    EXPECT_TRUE(texts(RouteProblem::Level::Note).contains(QStringLiteral("1 から 3")));

    QByteArray out;
    QString error;
    // The error that the check reports also blocks saving, and the message names the character.
    EXPECT_FALSE(doc.fareBytes(out, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("€")));

    std::vector<StopRecord> many(302);
    doc.replaceStops(many, QString());
    EXPECT_TRUE(texts(RouteProblem::Level::Error).contains(QStringLiteral("302")));
}

TEST(RouteDocumentTest, AnnouncementsSaveAsCodePage932WithCrLf)
{
    RouteDocument doc;
    // The first name is unquoted and the second quoted. Getting exactly this back shows that the
    // original bytes are reused while nothing has changed.
    const QByteArray original("\x89\x77\x91\x4F,1,2\r\n\"a,b\",0,0\r\n");
    doc.setAnnouncements({{QStringLiteral("駅前"), 1, 2}, {QStringLiteral("a,b"), 0, 0}}, original);
    QByteArray out;
    ASSERT_TRUE(doc.tapeBytes(out));
    EXPECT_EQ(out, original);
    doc.setAnnouncement(1, {QStringLiteral("次は、終点"), 0, 3});
    doc.insertAnnouncement(2, {QStringLiteral("x"), 1, 0});
    ASSERT_TRUE(doc.tapeBytes(out));
    // After an edit all lines are written anew: each name is now quoted, including the first one,
    // which was not touched.
    EXPECT_EQ(out, QByteArray("\"\x89\x77\x91\x4F\",1,2\r\n\"\x8E\x9F\x82\xCD\x81\x41\x8F\x49\x93\x5F\",0,3\r\n\"x\",1,0\r\n"));
    // A double quote inside a name makes the save fail.
    doc.setAnnouncement(0, {QStringLiteral("say \"hi\""), 0, 0});
    QString error;
    EXPECT_FALSE(doc.tapeBytes(out, &error));
    // Index 0 takes back all three edits at once, and with them the original bytes, with the first
    // name unquoted again.
    doc.tapeUndo().setIndex(0);
    ASSERT_TRUE(doc.tapeBytes(out));
    EXPECT_EQ(out, original);
}

TEST(RouteDocumentTest, ChartCellTexts)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // -1 is the marker for no fare, and it can be typed as the word, a lone hyphen, a lone minus
    // sign (U+2212) or the number. Empty text means 0, not the marker; 40000 is refused because it
    // does not fit in 16 bits.
    const Case cases[] = {{"なし", true, -1}, {"-", true, -1}, {"−", true, -1}, {"-1", true, -1}, {" 170 ", true, 170},
                          {"", true, 0}, {"−20", true, -20}, {"abc", false, 0}, {"40000", false, 0}};
    for (const Case& c : cases) {
        // No case expects 99, so a parser that reports success without storing a value is caught.
        std::int16_t v = 99;
        EXPECT_EQ(FareChart::parseCellText(QString::fromUtf8(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_EQ(FareChart::cellText(-1), QStringLiteral("なし"));
    EXPECT_EQ(FareChart::cellText(0), QStringLiteral("0"));
}

TEST(RouteDocumentTest, ChartGoesIntoTheColumnsAsOneUndo)
{
    RouteDocument doc;
    doc.replaceStops(stopsNamed({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}), QString());
    const std::vector<StopRecord> before = doc.stops();
    // The rule is 170 for one stop and 20 more for each further one. From A to C is two stops, 170
    // + 20 = 190, stored at C under A's ticket 1; from B to C is 170, under ticket 2.
    doc.applyChart(FareChart::fromRule(names(doc), 170, 20), QStringLiteral("運賃表"));
    EXPECT_EQ(doc.stop(2).Data[1], 190);
    EXPECT_EQ(doc.stop(2).Data[2], 170);
    doc.fareUndo().undo();
    EXPECT_EQ(doc.stops(), before);
    // The search ignores case. Started at index 1 it still finds A at 0, so it wraps round to the
    // beginning; a name that is nowhere gives -1.
    EXPECT_EQ(doc.findStop(QStringLiteral("b")), 1);
    EXPECT_EQ(doc.findStop(QStringLiteral("A"), 1), 0);
    EXPECT_EQ(doc.findStop(QStringLiteral("Z")), -1);
}
