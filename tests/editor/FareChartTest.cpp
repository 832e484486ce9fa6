/*
 * Checks how a table of fares between stops is read from CSV text, computed from a rule and
 * written into stop records, and how wrong input is refused. The CSV tests go through two helpers,
 * one that demands success and returns the chart, one that demands a refusal and returns its
 * message. The two sides count differently: FareChart::fare takes the two stops from 0,
 * destination first, while StopRecord::Data is indexed by ticket number from 1.
 */
#include "editor/FareChart.h"

#include <gtest/gtest.h>

namespace {

FareChart parsed(const QByteArray& csv)
{
    FareChart chart;
    QString error;
    EXPECT_TRUE(FareChart::readCsv(csv, chart, &error)) << qPrintable(error);
    return chart;
}

// Also holds readCsv to leaving the chart empty when it fails, so that no half-read table gets
// used.
QString rejection(const QByteArray& csv)
{
    FareChart chart;
    QString error;
    EXPECT_FALSE(FareChart::readCsv(csv, chart, &error)) << csv.constData();
    EXPECT_TRUE(chart.rows.empty());
    return error;
}

} // namespace

TEST(FareChartTest, TriangleBecomesColumnsByTicketNumber)
{
    // The line of stop s carries s - 1 fares, one from each earlier stop.
    const FareChart chart = parsed("駅前\n市役所,170\n\"中央,公園\",190,170\n");
    const std::vector<StopRecord> stops = chart.records();
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ(stops[2].Chimei, QStringLiteral("中央,公園"));
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(stops[std::size_t(s)].SeiriNum, s + 1);
    // Column k of stop s: the fare from ticket k; tickets not yet issued (k >= s) are 0.
    const int expected[3][4] = {{0, 0, 0, 0}, {170, 0, 0, 0}, {190, 170, 0, 0}};
    for (int s = 0; s < 3; ++s)
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(stops[std::size_t(s)].Data[std::size_t(k)], expected[s][k - 1]) << s << " " << k;
}

TEST(FareChartTest, SpreadsheetExportsAreRead)
{
    // A byte-order mark, CR LF, blank lines, rows padded with empty fields, spaces around numbers.
    const FareChart chart = parsed("\xEF\xBB\xBF" "A,,,\r\n\r\n,,,\r\nB, 200 ,,\r\nC,-1,32767,\r\n");
    // Five lines give three stops: the empty line and the one with only commas are skipped.
    ASSERT_EQ(chart.stopCount(), 3);
    EXPECT_EQ(chart.rows[0].name, QStringLiteral("A"));
    EXPECT_EQ(chart.fare(1, 0), 200);
    EXPECT_EQ(chart.fare(2, 0), -1);
    EXPECT_EQ(chart.fare(2, 1), 32767);
}

TEST(FareChartTest, WrongLinesAreNamed)
{
    struct Case {
        const char* csv;
        const char* expectedPart;
    };
    const Case cases[] = {
        {"A,100\n", "line 1: the first stop"},
        {"A\n\nB\n", "line 3: stop 2 \"B\" needs 1 fare"},
        {"A\nB,100,200\n", "line 2: stop 2 \"B\" needs 1 fare (from tickets 1 to 1), it has 2"},
        {"A\nB,1\nC,,200\n", "line 3: stop 3 \"C\": the fare from ticket 1 is missing"},
        {"A\nB,abc\n", "line 2: stop 2 \"B\": the fare from ticket 1, \"abc\", is not an integer"},
        {"A\nB,32768\n", "line 2"},
        {"A\n\"B\n", "line 2: a quoted field is not closed"},
        {"A\n\xE2\x82\xAC\xF0\x9F\x98\x80" "B,1\n", "line 2: the name \"€😀B\" has characters that Shift_JIS cannot hold: € 😀"},
        {"A\n\x82\xA0,1\n", "line 2: the text is not UTF-8"},
        {"\n\n", "no stops"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(rejection(c.csv).contains(QString::fromUtf8(c.expectedPart)))
            << c.csv << " -> " << qPrintable(rejection(c.csv));
}

TEST(FareChartTest, LimitsOfTheTable)
{
    // 151 stops need tickets 1..150: the most the data columns hold. One more is refused.
    QByteArray csv;
    // The text grows by one stop a turn, so the same loop yields the largest table accepted, at
    // 151, and the first one refused, at 152.
    for (int s = 1; s <= 152; ++s) {
        csv += "S" + QByteArray::number(s);
        for (int k = 1; k < s; ++k)
            csv += ",10";
        csv += '\n';
        if (s == 151) {
            const FareChart chart = parsed(csv);
            EXPECT_EQ(chart.records().back().Data[150], 10);
        }
    }
    EXPECT_TRUE(rejection(csv).contains(QStringLiteral("line 152: stop 152 needs fares from 151 tickets")));

}

TEST(FareChartTest, RuleRoundsToTenYen)
{
    struct Case {
        int steps;
        int base;
        double perStep;
        int fare;
    };
    // The fare is base + (steps - 1) * perStep, rounded to tens with halves going up: 170 + 24.5 =
    // 194.5 gives 190, 170 + 2 * 12.5 = 195 gives 200. The last case reaches 129000 and is held at
    // 32767, which is not a multiple of ten.
    const Case cases[] = {
        {1, 170, 20, 170}, {2, 170, 20, 190}, {4, 170, 20, 230},
        {2, 170, 24.5, 190}, {3, 170, 12.5, 200}, {3, 165, 0, 170},
        {100, 30000, 1000, 32767},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FareChart::ruleFare(c.steps, c.base, c.perStep), c.fare) << c.steps << " " << c.perStep;

    const FareChart chart = FareChart::fromRule({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, 170, 20);
    EXPECT_EQ(chart.fare(2, 0), 190);
    EXPECT_EQ(chart.fare(2, 1), 170);
}

TEST(FareChartTest, WritesIntoStopsByTheirTicketNumbers)
{
    // Stop 2 issues no ticket, stop 3 issues ticket 2: its fares go to column 2.
    std::vector<StopRecord> stops(4);
    const int tickets[4] = {1, 0, 2, 3};
    for (std::size_t s = 0; s < 4; ++s) {
        stops[s].SeiriNum = std::int16_t(tickets[s]);
        // Old values in the columns of issued tickets, so that a fare the chart does not write
        // would show as 999.
        stops[s].Data[1] = stops[s].Data[2] = stops[s].Data[3] = 999;
        stops[s].Data[10] = 7;   // above the highest ticket: kept
    }
    const FareChart chart = FareChart::fromRule({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                                 QStringLiteral("D")}, 100, 10);
    chart.writeInto(stops);
    EXPECT_EQ(stops[0].Data[1], 0);
    // 100 + 2 * 10, as the first step costs the base fare.
    EXPECT_EQ(stops[3].Data[1], 120);   // from A, 3 steps
    EXPECT_EQ(stops[3].Data[2], 100);   // from C, 1 step
    EXPECT_EQ(stops[3].Data[3], 0);     // issued at D itself
    EXPECT_EQ(stops[2].Data[2], 0);
    EXPECT_EQ(stops[2].Data[10], 7);

    // Reading the chart back from the columns gives what was written (stop B issues nothing: 0).
    const FareChart back = FareChart::fromStops(stops);
    EXPECT_EQ(back.fare(3, 0), 120);
    EXPECT_EQ(back.fare(3, 2), 100);
    // B issues no ticket, so no column could hold its fare, and the 110 of the rule is not
    // recovered.
    EXPECT_EQ(back.fare(3, 1), 0);
}
