#include <gtest/gtest.h>

#include "gtfs/GtfsCsv.h"

namespace {

struct CsvCase {
    const char* name;
    QByteArray bytes;
    std::vector<std::vector<std::string>> rows;  // by the columns a, b
};

void PrintTo(const CsvCase& c, std::ostream* os)
{
    *os << c.name;
}

class GtfsCsvCases : public ::testing::TestWithParam<CsvCase> {};

} // namespace

TEST_P(GtfsCsvCases, FieldsByHeaderName)
{
    const CsvCase& c = GetParam();
    const GtfsCsv csv(c.bytes);
    const int a = csv.column("a");
    const int b = csv.column("b");
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_EQ(csv.rows(), c.rows.size());
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
        EXPECT_EQ(csv.field(r, a), c.rows[r][0]) << "row " << r;
        EXPECT_EQ(csv.field(r, b), c.rows[r][1]) << "row " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, GtfsCsvCases,
    ::testing::Values(
        CsvCase{"Plain", "a,b\n1,2\n3,4\n", {{"1", "2"}, {"3", "4"}}},
        CsvCase{"BomAndCrLf", "\xEF\xBB\xBF" "a,b\r\n1,2\r\n", {{"1", "2"}}},
        CsvCase{"NoFinalLineEnd", "a,b\n1,2", {{"1", "2"}}},
        CsvCase{"ColumnsInAnyOrderWithExtras", "x,b,y,a\n9,2,8,1\n", {{"1", "2"}}},
        CsvCase{"QuotedCommaAndDoubledQuote", "a,b\n\"x, y\",\"say \"\"hi\"\"\"\n", {{"x, y", "say \"hi\""}}},
        CsvCase{"LineBreakInsideQuotes", "a,b\n\"one\r\ntwo\",z\n", {{"one\r\ntwo", "z"}}},
        CsvCase{"BlankLinesSkipped", "a,b\n\n1,2\r\n\r\n3,4\n\n", {{"1", "2"}, {"3", "4"}}},
        CsvCase{"ShortRowGivesEmptyFields", "a,b\n1\n,\n", {{"1", ""}, {"", ""}}},
        CsvCase{"HeaderNamesTrimmed", " a , b\n1,2\n", {{"1", "2"}}},
        CsvCase{"UnclosedQuoteRunsToTheEnd", "a,b\n1,\"2\n", {{"1", "2\n"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GtfsCsv, EmptyFileHasNoHeaderAndMissingColumnsAreMinusOne)
{
    EXPECT_TRUE(GtfsCsv(QByteArray()).empty());
    EXPECT_TRUE(GtfsCsv("\xEF\xBB\xBF\r\n").empty());
    const GtfsCsv onlyHeader("a,b\n");
    EXPECT_FALSE(onlyHeader.empty());
    EXPECT_EQ(onlyHeader.rows(), 0u);
    EXPECT_EQ(onlyHeader.column("c"), -1);
    EXPECT_EQ(onlyHeader.field(0, 0), "");
}

TEST(GtfsCsv, LinesOfRowsCountLineBreaksInsideQuotes)
{
    const GtfsCsv csv("a\n\"x\ny\"\n\nz\n");
    ASSERT_EQ(csv.rows(), 2u);
    EXPECT_EQ(csv.line(0), 2);
    EXPECT_EQ(csv.line(1), 5);
}
