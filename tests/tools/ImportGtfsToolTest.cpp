// fd-data import-gtfs as a user runs it, on a feed zipped and as a folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "../gtfs/GtfsFeedFixture.h"
#include "ToolRunner.h"
#include "core/Cp932.h"

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened gives empty bytes, so a missing output shows up as a failed
// comparison with the expected contents.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Low byte first: 300 is 0x012C and is written as 2C 01.
void int16le(QByteArray& out, int v)
{
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

// The .hy3 bytes of stops given as (name, ticket, fares...).
QByteArray hy3(const std::vector<std::tuple<QString, int, std::vector<int>>>& stops)
{
    // Built here independently of the tool, so that the comparison covers the whole file layout: a
    // stop count, then for each stop a name with its length, a ticket value and 150 fares.
    QByteArray out;
    int16le(out, int(stops.size()));
    for (const auto& [name, ticket, fares] : stops) {
        const QByteArray bytes = Cp932::encode(name);
        // The length counts encoded bytes, not characters: 駅前 is two characters but 4 bytes in
        // CP932, so its record takes 2 + 4 + 2 + 300 = 308 bytes.
        int16le(out, int(bytes.size()));
        out += bytes;
        int16le(out, ticket);
        // The record has a fixed 150 fare slots; those beyond the given list are filled with 0.
        for (int k = 0; k < 150; ++k)
            int16le(out, k < int(fares.size()) ? fares[std::size_t(k)] : 0);
    }
    return out;
}

// Gives each test its own temporary folder holding the same sample feed twice, unpacked in "feed"
// and packed in "feed.zip". A test can therefore damage one of them and still use the other.
class ImportGtfsTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!toolBuilt(u"fd-data"_s))
            GTEST_SKIP() << "fd-data is not built";
        ASSERT_TRUE(fixture.writeFolder(dir.filePath(u"feed"_s)));
        ASSERT_TRUE(fixture.writeZip(dir.filePath(u"feed.zip"_s)));
    }
    QTemporaryDir dir;
    GtfsFeedFixture fixture = GtfsFeedFixture::sample();
};

} // namespace

TEST_F(ImportGtfsTool, WritesTheFareDataAnnouncementsAndReadingsFromZipOrFolder)
{
    // The names carry a comma and quotes on purpose: the fare file stores them raw, while the CSV
    // outputs below have to quote or replace them. The explicit 0 of the last stop encodes the
    // same as the padding.
    const QByteArray expectedHy3 = hy3({{u"駅前"_s, 1, {}},
                                        {u"本町, 二丁目"_s, 0, {160}},
                                        {u"市役所\"前\""_s, 2, {210}},
                                        {u"車庫前"_s, 0, {300, 0}}});
    // 本町, 二丁目 is announced by its reading, and the quotes in 市役所"前" become full-width ones, since
    // a plain quote would end the CSV field. The first line names the destination, and the first
    // stop has no line of its own.
    const QByteArray expectedTape = Cp932::encode(u"\"このバスは、車庫前行きです。\",0,0\r\n"
                                                  "\"次は、ほんまちにちょうめです。\",1,1\r\n"
                                                  "\"次は、市役所”前”です。\",1,1\r\n"
                                                  "\"次は、車庫前です。\",1,1\r\n"_s);
    for (const QString& feed : {u"feed"_s, u"feed.zip"_s}) {
        const QString out = dir.filePath(u"out-"_s + feed);
        // The number is given as 012 but the files are expected as 12.hy3, 12tp.csv and 12pos.csv,
        // so leading zeros must be dropped.
        const ToolRun r = runTool(u"fd-data"_s, {u"import-gtfs"_s, dir.filePath(feed), u"--route"_s, u"R1"_s,
                                                 u"--direction"_s, u"0"_s, u"--number"_s, u"012"_s, u"-o"_s, out});
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(u"warning: no fare rule"_s)) << r.err.toStdString();
        EXPECT_EQ(readAll(out + u"/12.hy3"_s), expectedHy3) << feed.toStdString();
        EXPECT_EQ(readAll(out + u"/12tp.csv"_s), expectedTape) << feed.toStdString();
        // Unlike the CP932 fare and tape files, the readings are UTF-8 with plain newlines. Only
        // the name containing a comma is quoted.
        EXPECT_EQ(QString::fromUtf8(readAll(out + u"/readings.csv"_s)),
                  u"駅前,えきまえ\n\"本町, 二丁目\",ほんまちにちょうめ\n"_s);
        EXPECT_EQ(readAll(out + u"/12pos.csv"_s), "stop,lat,lon\n1,35,139.5\n2,35.1,139.25\n3,35.2,139.125\n4,-35.3,139\n");
    }
}

TEST_F(ImportGtfsTool, DryRunPrintsAndWritesNothing)
{
    const QString out = dir.filePath(u"dry"_s);
    const ToolRun r = runTool(u"fd-data"_s, {u"import-gtfs"_s, dir.filePath(u"feed"_s), u"--trip"_s, u"T1"_s,
                                             u"--number"_s, u"5"_s, u"-o"_s, out, u"--dry-run"_s});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u"5.hy3: 4 stops"_s)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"市役所\"前\"  ticket 2  fares 210"_s)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"\"次は、車庫前です。\",1,1"_s)) << r.out.toStdString();
    // Even the output folder must not be created by a dry run, not just its files.
    EXPECT_FALSE(QDir(out).exists());
}

TEST_F(ImportGtfsTool, ListNamesRoutesAndTheirStopPatterns)
{
    const ToolRun r = runTool(u"fd-data"_s, {u"import-gtfs"_s, dir.filePath(u"feed.zip"_s), u"--list"_s});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    // Fatal, because the lines are indexed below up to 5. The expected order puts a route line
    // before the indented lines of its stop patterns.
    ASSERT_EQ(lines.size(), 6) << r.out.toStdString();
    EXPECT_EQ(lines[0], u"route R1  short \"1\"  long \"駅前線\"  agency \"市営バス\""_s);
    EXPECT_EQ(lines[1], u"  trip T1  headsign \"車庫前\"  direction 0  4 stops  駅前 → 車庫前  (1 trip)"_s);
    EXPECT_TRUE(lines[4].startsWith(u"route R2"_s));
    EXPECT_TRUE(lines[5].contains(u"direction -"_s));
}

TEST_F(ImportGtfsTool, FailuresAndUsageErrors)
{
    // Only the unpacked feed is broken; the zip was written in SetUp and stays whole, so the
    // unknown trip T9 can be tested on it.
    QFile::remove(dir.filePath(u"feed/stop_times.txt"_s));
    const QString feed = dir.filePath(u"feed"_s);
    struct Case { QStringList args; int exit; QString says; };
    // Status 1 means the feed cannot give what was asked; 2 means a wrong command line or a feed
    // that cannot be opened. Most usage cases name the broken folder and still expect 2, so the
    // arguments must be judged before the missing stop_times.txt is noticed.
    const std::vector<Case> cases{
        {{feed, u"--list"_s}, 1, u"stop_times.txt"_s},
        {{dir.filePath(u"feed.zip"_s), u"--trip"_s, u"T9"_s, u"--number"_s, u"1"_s, u"-o"_s, dir.path()}, 1,
         u"T9"_s},
        {{dir.filePath(u"none.zip"_s), u"--list"_s}, 2, u"none.zip"_s},
        {{feed}, 2, u"--list"_s},
        {{feed, u"--list"_s, u"--trip"_s, u"T1"_s}, 2, u"one of"_s},
        {{feed, u"--trip"_s, u"T1"_s, u"-o"_s, dir.path()}, 2, u"--number"_s},
        {{feed, u"--trip"_s, u"T1"_s, u"--number"_s, u"123456"_s, u"-o"_s, dir.path()}, 2, u"99999"_s},
        {{feed, u"--trip"_s, u"T1"_s, u"--number"_s, u"1"_s}, 2, u"-o DIR"_s},
        {{feed, u"--route"_s, u"R1"_s, u"--direction"_s, u"2"_s, u"--number"_s, u"1"_s, u"-o"_s, dir.path()}, 2,
         u"0 or 1"_s},
        {{feed, u"--trip"_s, u"T1"_s, u"--direction"_s, u"0"_s, u"--number"_s, u"1"_s, u"-o"_s, dir.path()}, 2,
         u"--route"_s},
    };
    for (const Case& c : cases) {
        const ToolRun r = runTool(u"fd-data"_s, QStringList{u"import-gtfs"_s} + c.args);
        EXPECT_EQ(r.exit, c.exit) << c.args.join(u' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(u"fd-data import-gtfs: "_s)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << c.args.join(u' ').toStdString() << "\n" << r.err.toStdString();
    }
}

TEST_F(ImportGtfsTool, ASecondRouteAddsItsReadingsAndKeepsTheFolders)
{
    const QString out = dir.filePath(u"both"_s);
    ASSERT_TRUE(QDir().mkpath(out));
    {
        QFile own(out + u"/readings.csv"_s);
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
        // The user's file differs from what the tool writes in three ways: a byte order mark, CRLF
        // line ends, and another reading for 駅前. All three must survive the import.
        own.write("\xEF\xBB\xBF" "駅前,えきまえまえ\r\n正門前,せいもんまえ\r\n");
    }
    const QByteArray before = readAll(out + u"/readings.csv"_s);
    const QString feed = dir.filePath(u"feed.zip"_s);
    const ToolRun dry = runTool(u"fd-data"_s, {u"import-gtfs"_s, feed, u"--trip"_s, u"T1"_s, u"--number"_s, u"1"_s,
                                               u"-o"_s, out, u"--dry-run"_s});
    ASSERT_EQ(dry.exit, 0) << dry.err.toStdString();
    // The total of 3 is the two readings in the file plus 本町, 二丁目 from the feed. 駅前 is in both, so
    // it is not added, and the difference in its reading is only reported.
    EXPECT_TRUE(dry.out.contains(u"readings.csv: 3 readings, 2 of them there already"_s)) << dry.out.toStdString();
    EXPECT_TRUE(dry.out.contains(u"  + 本町, 二丁目,ほんまちにちょうめ"_s)) << dry.out.toStdString();
    EXPECT_TRUE(dry.err.contains(u"readings.csv already reads \"駅前\" as \"えきまえまえ\": kept (the feed says \"えきまえ\")"_s))
        << dry.err.toStdString();
    EXPECT_EQ(readAll(out + u"/readings.csv"_s), before);

    // The number is taken from the trip's name, so T1 writes the files of route 1 and T4 those of
    // route 4 in the same folder. The second run meets the reading that the first one added.
    for (const QString& trip : {u"T1"_s, u"T4"_s}) {
        const ToolRun r = runTool(u"fd-data"_s, {u"import-gtfs"_s, feed, u"--trip"_s, trip, u"--number"_s,
                                                 trip.mid(1), u"-o"_s, out});
        ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    }
    // The folder's own lines stay byte for byte; the first route's new reading follows; the second
    // route (本町, 二丁目 again) adds nothing.
    EXPECT_EQ(readAll(out + u"/readings.csv"_s), before + QStringLiteral("\"本町, 二丁目\",ほんまちにちょうめ\n").toUtf8());
    EXPECT_TRUE(QFile::exists(out + u"/4.hy3"_s) && QFile::exists(out + u"/4pos.csv"_s));
}

TEST_F(ImportGtfsTool, FeedsThatCannotGiveARouteExitOne)
{
    GtfsFeedFixture two;
    // Copies the whole sample under two folder names, so the zip holds two complete feeds. Without
    // --folder the tool must name both and exit 1 rather than pick one; with --folder tram it must
    // succeed.
    for (const auto& [name, bytes] : fixture.files) {
        two.files[u"bus/"_s + name] = bytes;
        two.files[u"tram/"_s + name] = bytes;
    }
    ASSERT_TRUE(two.writeZip(dir.filePath(u"two.zip"_s)));
    GtfsFeedFixture twice = fixture;
    // The header repeats stop_sequence with different values, 1 and 2, so there is no telling
    // which column counts. The tool must refuse the feed.
    twice.files[u"stop_times.txt"_s] = "trip_id,stop_id,stop_sequence,stop_sequence\nT1,S1,1,2\n";
    ASSERT_TRUE(twice.writeFolder(dir.filePath(u"twice"_s)));
    struct Case { QStringList args; int exit; QString says; };
    const std::vector<Case> cases{
        {{dir.filePath(u"two.zip"_s), u"--list"_s}, 1, u"\"bus\", \"tram\": choose one with --folder NAME"_s},
        {{dir.filePath(u"two.zip"_s), u"--list"_s, u"--folder"_s, u"tram"_s}, 0, {}},
        {{dir.filePath(u"twice"_s), u"--list"_s}, 1, u"the column \"stop_sequence\" appears twice"_s},
    };
    for (const Case& c : cases) {
        const ToolRun r = runTool(u"fd-data"_s, QStringList{u"import-gtfs"_s} + c.args);
        EXPECT_EQ(r.exit, c.exit) << c.args.join(u' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    }
}
