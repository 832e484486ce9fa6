/*
 * Runs the CSV reader over byte strings held in memory and checks the fields, line numbers, error
 * texts and not-UTF-8 flag it reports. A source that limits the size of each read feeds both the
 * parameterised cases, where columns are looked up by header name, and the read() helper, which
 * copies the results into a Table that outlives the reader. Both paths keep the same order:
 * readHeader() first, then next() until it returns false, and only then the error state, because
 * false stands for the end as well as for a failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/Cp932.h"
#include "gtfs/GtfsCsv.h"

using namespace Qt::StringLiterals;

namespace {

// Hands out at most `step` bytes a read, so that every place a record can be cut is reached.
class TrickleSource : public GtfsByteSource {
public:
    TrickleSource(QByteArray bytes, qint64 step) : bytes_(std::move(bytes)), step_(step) {}
    qint64 read(char* buf, qint64 max, QString*) override
    {
        // The smallest of the three wins: 5 bytes with a step of 3 come out as 3, 2 and then 0,
        // and 0 tells the reader that the input has ended.
        const qint64 n = std::min({max, step_, qint64(bytes_.size()) - pos_});
        std::memcpy(buf, bytes_.constData() + pos_, std::size_t(n));
        pos_ += n;
        return n;
    }

private:
    QByteArray bytes_;
    qint64 step_;
    qint64 pos_ = 0;
};

// lines[i] belongs to rows[i]. Rows read before a failure stay in the table, so a test can see how
// far the reading got.
struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::vector<int> lines;
    QString error;
    bool notUtf8 = false;
};

Table read(const QByteArray& bytes, qint64 step = 1 << 20,
           GtfsCsvReader::Encoding encoding = GtfsCsvReader::Encoding::Utf8)
{
    TrickleSource source(bytes, step);
    GtfsCsvReader csv(source, u"t.txt"_s, encoding);
    Table t;
    if (csv.readHeader()) {
        t.header = csv.header();
        while (csv.next()) {
            std::vector<std::string> row;
            for (std::size_t c = 0; c < csv.fieldCount(); ++c)
                row.emplace_back(csv.field(int(c)));
            t.rows.push_back(row);
            t.lines.push_back(csv.line());
        }
    }
    t.error = csv.error();
    t.notUtf8 = csv.notUtf8();
    return t;
}

struct CsvCase {
    const char* name;
    QByteArray bytes;
    std::vector<std::vector<std::string>> rows;  // by the columns a, b
};

// GoogleTest finds this through the namespace of CsvCase and prints the name instead of the raw
// bytes of the object.
void PrintTo(const CsvCase& c, std::ostream* os)
{
    *os << c.name;
}

class GtfsCsvCases : public ::testing::TestWithParam<CsvCase> {};

} // namespace

TEST_P(GtfsCsvCases, FieldsByHeaderNameWhereverTheInputIsCut)
{
    const CsvCase& c = GetParam();
    // The small steps split the BOM, a CR LF pair, doubled quotes and Japanese characters between
    // reads; the last step hands a whole case over at once.
    for (const qint64 step : {qint64(1), qint64(2), qint64(3), qint64(1) << 20}) {
        TrickleSource source(c.bytes, step);
        GtfsCsvReader csv(source, u"t.txt"_s);
        ASSERT_TRUE(csv.readHeader()) << csv.error().toStdString();
        const int a = csv.column("a");
        const int b = csv.column("b");
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        std::size_t r = 0;
        for (; csv.next(); ++r) {
            // A surplus row has to end the test here, before c.rows[r] is indexed past its end.
            ASSERT_LT(r, c.rows.size()) << "step " << step;
            EXPECT_EQ(csv.field(a), c.rows[r][0]) << "row " << r << " step " << step;
            EXPECT_EQ(csv.field(b), c.rows[r][1]) << "row " << r << " step " << step;
        }
        EXPECT_FALSE(csv.failed()) << csv.error().toStdString();
        EXPECT_EQ(r, c.rows.size()) << "step " << step;
    }
}

// The BOM stands in a literal of its own because the a of "a,b" would otherwise be taken as
// another digit of the \xBF escape. A row of just "," has two empty fields and is kept, unlike a
// blank line. An unclosed quote takes the final line break into its field, hence "2\n". The case
// names become test names, so they must be unique and purely alphanumeric.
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
        CsvCase{"UnclosedQuoteRunsToTheEnd", "a,b\n1,\"2\n", {{"1", "2\n"}}},
        CsvCase{"Utf8Names", "a,b\n駅前,\"本町, 二丁目\"\n", {{"駅前", "本町, 二丁目"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GtfsCsv, EmptyFileHasNoHeaderAndMissingColumnsAreMinusOne)
{
    EXPECT_TRUE(read(QByteArray()).header.empty());
    EXPECT_TRUE(read("\xEF\xBB\xBF\r\n").header.empty());
    GtfsBufferSource source("a,b\n");
    GtfsCsvReader csv(source, u"t.txt"_s);
    ASSERT_TRUE(csv.readHeader());
    // A header without rows does not count as empty, although the first next() already returns
    // false.
    EXPECT_FALSE(csv.empty());
    EXPECT_EQ(csv.column("c"), -1);
    EXPECT_FALSE(csv.next());
    EXPECT_EQ(csv.field(0), "");
}

TEST(GtfsCsv, LinesOfRowsCountLineBreaksInsideQuotes)
{
    const Table t = read("a\n\"x\ny\"\n\nz\n");
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.lines, (std::vector<int>{2, 5}));
}

TEST(GtfsCsv, RefusalsNameTheFileTheLineAndTheColumn)
{
    const QByteArray longField = "a,b\n1,2\nx," + QByteArray(GtfsCsvReader::kMaxFieldBytes + 1, 'y') + "\n";
    const QByteArray longQuoted = "a,b\n\"" + QByteArray(GtfsCsvReader::kMaxFieldBytes + 1, 'y') + "\"\n";
    QByteArray longLine = "a\n";
    // Each field has 999 bytes, far below the 64 KB allowed to a field, so the refusal has to come
    // from the length of the line.
    for (int i = 0; i < GtfsCsvReader::kMaxRecordBytes / 1000; ++i)
        longLine += QByteArray(999, 'z') + ',';
    struct Case { const char* name; QByteArray bytes; QStringList words; };
    const std::vector<Case> cases{
        {"LongField", longField, {u"t.txt line 3"_s, u"the column \"b\""_s, u"64 KB"_s}},
        {"LongQuotedField", longQuoted, {u"t.txt line 2"_s, u"the column \"a\""_s}},
        {"LongLine", longLine, {u"t.txt line 2"_s, u"1 MB"_s}},
        {"DuplicatedColumn", "trip_id,stop_id,stop_sequence,stop_sequence\nT,S,1,9\n",
         {u"t.txt"_s, u"\"stop_sequence\""_s, u"twice"_s}},
        {"DuplicatedAfterTrim", "a, a\n", {u"\"a\""_s, u"twice"_s}},
    };
    for (const Case& c : cases) {
        // The messages must name the same line and column whether the text arrives in pieces of 7
        // bytes or in one block.
        for (const qint64 step : {qint64(7), qint64(1) << 20}) {
            const Table t = read(c.bytes, step);
            for (const QString& word : c.words)
                EXPECT_TRUE(t.error.contains(word)) << c.name << ": " << t.error.toStdString();
        }
    }
}

TEST(GtfsCsv, TextThatIsNotUtf8StopsTheReadingOrIsReadAsCodePage932)
{
    const QByteArray sjis = "a,b\n1,2\n" + Cp932::encode(u"駅前,ﾊﾞｽ停①"_s) + "\n";
    struct Case {
        const char* name;
        QByteArray bytes;
        GtfsCsvReader::Encoding encoding;
        bool notUtf8;      // stopped, worth reading again as code page 932
        QString error;     // a word of the error; empty for none
        std::vector<std::string> lastRow;
    };
    using E = GtfsCsvReader::Encoding;
    // notUtf8 is expected only where a second reading as code page 932 is worth a try: not after a
    // BOM, and not when code page 932 was itself the encoding that failed. Overlong forms and
    // encoded surrogates count as malformed UTF-8.
    const std::vector<Case> cases{
        {"Utf8", "a,b\n駅前,𠮷\n", E::Utf8, false, {}, {"駅前", "𠮷"}},
        {"Cp932AsUtf8", sjis, E::Utf8, true, u"line 3"_s, {"1", "2"}},
        {"Cp932", sjis, E::Cp932, false, {}, {"駅前", "ﾊﾞｽ停①"}},
        // A file that says it is UTF-8 is not read again as anything else.
        {"BomThenCp932", "\xEF\xBB\xBF" + sjis, E::Utf8, false, u"not UTF-8"_s, {"1", "2"}},
        {"Overlong", "a\n\xC0\xAF\n", E::Utf8, true, u"line 2"_s, {}},
        {"Surrogate", "a\n\xED\xA0\x80\n", E::Utf8, true, u"line 2"_s, {}},
        {"NeitherLoneLead", "a\nx\n\x81\n", E::Cp932, false, u"neither UTF-8 nor Shift_JIS"_s, {"x"}},
        {"NeitherBadTrail", "a\n\x81\x20\n", E::Cp932, false, u"line 2"_s, {}},
    };
    for (const Case& c : cases) {
        const Table t = read(c.bytes, 5, c.encoding);
        EXPECT_EQ(t.notUtf8, c.notUtf8) << c.name;
        if (c.error.isEmpty())
            EXPECT_TRUE(t.error.isEmpty()) << c.name << ": " << t.error.toStdString();
        else
            EXPECT_TRUE(t.error.contains(c.error)) << c.name << ": " << t.error.toStdString();
        // An empty lastRow means that the case makes no statement about rows.
        if (!c.lastRow.empty()) {
            ASSERT_FALSE(t.rows.empty()) << c.name;
            EXPECT_EQ(t.rows.back(), c.lastRow) << c.name;
        }
    }
}

TEST(GtfsCsv, QuotedValuesInMessagesStopAtEightyCharacters)
{
    EXPECT_EQ(gtfsQuoted(u"駅前"_s), u"\"駅前\""_s);
    const QString quoted = gtfsQuoted(std::string(70000, 'x'));
    EXPECT_EQ(quoted, u"\""_s + QString(80, u'x') + u"…\""_s);
    // A character outside the basic plane is not cut in half.
    const QString faces = gtfsQuoted(QString(79, u'a') + u"😀😀"_s);
    // The 80th UTF-16 unit would be the first half of an emoji, so the cut moves back to 79 units.
    EXPECT_EQ(faces, u"\""_s + QString(79, u'a') + u"…\""_s);
}
