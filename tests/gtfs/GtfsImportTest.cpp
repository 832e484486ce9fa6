/*
 * Writes small GTFS feeds to a folder, a zip archive or memory and follows them through the
 * import: a feed is opened, loaded into a GtfsModel, and one trip of the model is built into a
 * GtfsRouteImport. The checks then compare its records, announcements, readings, positions and
 * warnings with values worked out from the sample feed. Each step needs the one before it, and a
 * refusal at any of them must leave a message that names the cause. Later tests use GtfsImport,
 * which opens and loads in one call, to check progress reports, stopping and memory limits.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "GtfsFeedFixture.h"
#include "gtfs/Cp932SafeText.h"
#include "gtfs/GtfsFeed.h"
#include "gtfs/GtfsModel.h"
#include "gtfs/GtfsRouteImport.h"
#include "gtfs/GtfsCsv.h"
#include "gtfs/GtfsImport.h"
#include "core/Cp932.h"

using namespace Qt::StringLiterals;

namespace {

// import() works on whatever model the last load() left behind, so a test calls load() first. Both
// write to the same error string, which therefore holds the message of the latest failure.
class GtfsImportTest : public ::testing::Test {
protected:
    // Loads the fixture from a folder; false with the message in error.
    bool load(const GtfsFeedFixture& fixture)
    {
        model = GtfsModel{};
        // Every load gets a folder of its own. writeFolder() deletes nothing, so in a shared
        // folder a file that a later case leaves out would still be there from the case before.
        const QString path = dir.filePath(u"feed%1"_s.arg(++serial));
        if (!fixture.writeFolder(path))
            return false;
        GtfsFeed feed;
        return feed.open(path, &error) && model.load(feed, &error);
    }

    GtfsRouteImport import(const std::string& trip)
    {
        GtfsRouteImport route;
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so
        // cannot be used in a function that returns a route. After a failure the test goes on with
        // whatever build() left in the route.
        EXPECT_TRUE(route.build(model, model.tripIndex(trip), &error)) << error.toStdString();
        return route;
    }

    QTemporaryDir dir;
    int serial = 0;
    GtfsModel model;
    QString error;
};

// Builds an expected record. fares[k] goes to Data[k + 1] because tickets are numbered from 1:
// {300, 0} means 300 for holders of ticket 1 and nothing for ticket 2. The other elements keep
// their defaults, and since whole records are compared, a stray fare in any of them shows up too.
StopRecord stop(const QString& name, int ticket, std::vector<int> fares)
{
    StopRecord r;
    r.Chimei = name;
    r.SeiriNum = std::int16_t(ticket);
    for (std::size_t k = 0; k < fares.size(); ++k)
        r.Data[k + 1] = std::int16_t(fares[k]);
    return r;
}

} // namespace

// Ticket 1 is taken at the first stop and ticket 2 at the third, as the second stop allows no
// boarding. The last stop therefore has two fares: 300 for Z1 to Z3, and 0 for Z2 to Z3.
TEST_F(GtfsImportTest, TicketsAndFaresFollowTheBoardingStopsAndTheCheapestRule)
{
    ASSERT_TRUE(load(GtfsFeedFixture::sample())) << error.toStdString();
    const GtfsRouteImport route = import("T1");
    // Sequences 2, 5, 10, 30: numeric order although the rows come 10, 2, 5, 30.
    const std::vector<StopRecord> expected{
        stop(u"駅前"_s, 1, {}),
        stop(u"本町, 二丁目"_s, 0, {160}),             // no boarding: no ticket, none used up
        stop(u"市役所\"前\""_s, 2, {210}),             // the route's 210 beats every route's 300
        stop(u"車庫前"_s, 0, {300, 0}),                // Z2 → Z3 has no rule
    };
    ASSERT_EQ(route.records.size(), expected.size());
    for (std::size_t s = 0; s < expected.size(); ++s)
        EXPECT_EQ(route.records[s], expected[s]) << "stop " << s + 1 << " " << route.records[s].Chimei.toStdString();
    // The single warning is for the one ride without a rule, from the third stop to the fourth,
    // and must name both ends.
    ASSERT_EQ(route.warnings.size(), 1);
    EXPECT_TRUE(route.warnings[0].contains(u"市役所\"前\""_s) && route.warnings[0].contains(u"車庫前"_s))
        << route.warnings[0].toStdString();
    EXPECT_TRUE(route.renamed.isEmpty());
}

// Four stops give four announcements: a greeting built from the headsign, then one for each stop
// after the first. The greeting has both flags at 0, the others have them at 1.
TEST_F(GtfsImportTest, AnnouncementsGreetThenNameEachNextStopByItsReading)
{
    ASSERT_TRUE(load(GtfsFeedFixture::sample())) << error.toStdString();
    const GtfsRouteImport route = import("T1");
    ASSERT_EQ(route.announcements.size(), 4u);
    struct Line { QString text; int step, sound; };
    const std::vector<Line> expected{
        {u"このバスは、車庫前行きです。"_s, 0, 0},
        {u"次は、ほんまちにちょうめです。"_s, 1, 1},  // tts_stop_name
        {u"次は、市役所\"前\"です。"_s, 1, 1},        // no reading: the name
        {u"次は、車庫前です。"_s, 1, 1},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(route.announcements[i].Text, expected[i].text) << i;
        EXPECT_EQ(route.announcements[i].StepFlag, expected[i].step) << i;
        EXPECT_EQ(route.announcements[i].SoundFlag, expected[i].sound) << i;
    }
    using Pairs = std::vector<std::pair<QString, QString>>;
    // Readings come in stop order, and stops without one are left out. 駅前 has its reading from the
    // ja-Hrkt row of translations.txt, not from the en row, and the second stop from
    // tts_stop_name.
    EXPECT_EQ(route.readings, (Pairs{{u"駅前"_s, u"えきまえ"_s}, {u"本町, 二丁目"_s, u"ほんまちにちょうめ"_s}}));
}

TEST_F(GtfsImportTest, ReadingsFromTheGtfsTranslationsForm)
{
    GtfsFeedFixture f = GtfsFeedFixture::sample();
    // A row can point at its stop by record_id or by the name in field_value, and the language
    // code matches in either case of letters. The English row and the row for the routes table
    // must not add a reading.
    f.files[u"translations.txt"_s] =
        "table_name,field_name,language,translation,record_id,record_sub_id,field_value\n"
        "stops,stop_name,ja-Hrkt,えきまえ,S1,,\n"
        "stops,stop_name,en,Ekimae,S1,,\n"
        "stops,stop_name,JA-HRKT,しゃこまえ,,,車庫前\n"
        "routes,route_long_name,ja-Hrkt,えきまえせん,R1,,\n"
        "stops,stop_name,ja-Hrkt,ほんちょう,S2,,\n";  // before tts_stop_name
    ASSERT_TRUE(load(f)) << error.toStdString();
    const GtfsRouteImport route = import("T1");
    using Pairs = std::vector<std::pair<QString, QString>>;
    EXPECT_EQ(route.readings, (Pairs{{u"駅前"_s, u"えきまえ"_s},
                                     {u"本町, 二丁目"_s, u"ほんちょう"_s},
                                     {u"車庫前"_s, u"しゃこまえ"_s}}));
    // The reading found through field_value has to reach the announcements as well as the list.
    EXPECT_EQ(route.announcements.back().Text, u"次は、しゃこまえです。"_s);
}

// T5 is given the same four stops as T1 but stands later in trips.txt, so the tie goes to T1. A
// direction of -1 accepts any trip of the route.
TEST_F(GtfsImportTest, RouteChoosesItsLongestTripFirstInFileOrder)
{
    GtfsFeedFixture f = GtfsFeedFixture::sample();
    f.files[u"trips.txt"_s] += "R1,W,T5,0,車庫前\n";
    f.files[u"stop_times.txt"_s] += "T5,1,1,S1,1,0,0\nT5,1,1,S2,2,0,0\nT5,1,1,S3,3,0,0\nT5,1,1,S4,4,0,0\n";
    ASSERT_TRUE(load(f)) << error.toStdString();
    struct Case { std::string route; int direction; std::string trip; };
    for (const Case& c : {Case{"R1", -1, "T1"}, Case{"R1", 0, "T1"}, Case{"R1", 1, "T2"}, Case{"R2", -1, "T4"}}) {
        const int trip = GtfsRouteImport::chooseTrip(model, c.route, c.direction, &error);
        ASSERT_GE(trip, 0) << c.route << " " << c.direction;
        EXPECT_EQ(model.trips[std::size_t(trip)].id, c.trip) << c.route << " " << c.direction;
    }
    // T4, the only trip of R2, has an empty direction_id. It is found with -1 above but does not
    // count as direction 0.
    EXPECT_LT(GtfsRouteImport::chooseTrip(model, "R2", 0, &error), 0);
    EXPECT_TRUE(error.contains(u"direction_id 0"_s)) << error.toStdString();
    EXPECT_LT(GtfsRouteImport::chooseTrip(model, "R9", -1, &error), 0);
    EXPECT_TRUE(error.contains(u"R9"_s)) << error.toStdString();
}

TEST_F(GtfsImportTest, MissingFilesColumnsAndBadValuesAreNamed)
{
    struct Case { const char* name; QString file; QByteArray bytes; bool remove; QStringList words; };
    const std::vector<Case> cases{
        {"NoStopTimes", u"stop_times.txt"_s, {}, true, {u"stop_times.txt"_s}},
        {"NoStops", u"stops.txt"_s, {}, true, {u"stops.txt"_s}},
        {"EmptyTrips", u"trips.txt"_s, "", false, {u"trips.txt"_s, u"route_id"_s}},
        {"NoStopName", u"stops.txt"_s, "stop_id,name\nS1,x\n", false, {u"stops.txt"_s, u"stop_name"_s}},
        {"NoSequence", u"stop_times.txt"_s, "trip_id,stop_id\nT1,S1\n", false, {u"stop_sequence"_s}},
        {"BadSequence", u"stop_times.txt"_s, "trip_id,stop_id,stop_sequence\nT1,S1,1\nT1,S2,x\n", false,
         {u"stop_times.txt line 3"_s, u"\"x\""_s}},
        {"NoPrice", u"fare_attributes.txt"_s, "fare_id,currency_type\nF1,JPY\n", false,
         {u"fare_attributes.txt"_s, u"price"_s}},
        {"BadPrice", u"fare_attributes.txt"_s, "fare_id,price\nF1,abc\n", false, {u"line 2"_s, u"abc"_s}},
        {"OddTranslations", u"translations.txt"_s, "id,text\n1,x\n", false, {u"translations.txt"_s}},
    };
    for (const Case& c : cases) {
        // Starting again from the sample keeps the damage of one case out of the next.
        GtfsFeedFixture f = GtfsFeedFixture::sample();
        if (c.remove)
            f.files.erase(c.file);
        else
            f.files[c.file] = c.bytes;
        EXPECT_FALSE(load(f)) << c.name;
        for (const QString& word : c.words)
            EXPECT_TRUE(error.contains(word)) << c.name << ": " << error.toStdString();
    }
}

TEST_F(GtfsImportTest, OptionalFilesMayBeMissingOrEmpty)
{
    GtfsFeedFixture f = GtfsFeedFixture::sample();
    f.files.erase(u"agency.txt"_s);
    f.files.erase(u"translations.txt"_s);
    // A file with no text at all passes as having no fares, whereas a header without the price
    // column is refused in the test above.
    f.files[u"fare_attributes.txt"_s] = "";
    // Only fare_id and route_id are given here, so the zone columns of fare_rules.txt may be
    // absent.
    f.files[u"fare_rules.txt"_s] = "fare_id,route_id\n";
    ASSERT_TRUE(load(f)) << error.toStdString();
    const GtfsRouteImport route = import("T1");
    // Without fares the import still succeeds and the last stop simply holds 0.
    EXPECT_EQ(route.records[3].Data[1], 0);
    EXPECT_EQ(route.warnings.size(), 4) << route.warnings.join(u'\n').toStdString();
}

// 301 stops are the most that fit and 302 is the first count refused. The rows have no
// pickup_type, so boarding is possible at every stop and the ticket number equals the stop number.
TEST_F(GtfsImportTest, RefusesMoreStopsThanTheFareTableHolds)
{
    for (const int stops : {301, 302}) {
        GtfsFeedFixture f = GtfsFeedFixture::sample();
        QByteArray times = "trip_id,stop_id,stop_sequence\n";
        for (int i = 0; i < stops; ++i)
            times += "T1,S" + QByteArray::number(i % 4 + 1) + "," + QByteArray::number(i) + "\n";
        f.files[u"stop_times.txt"_s] = times;
        // Both sizes load. The limit belongs to build(), which is where the longer trip is turned
        // down.
        ASSERT_TRUE(load(f)) << error.toStdString();
        GtfsRouteImport route;
        const bool built = route.build(model, model.tripIndex("T1"), &error);
        EXPECT_EQ(built, stops <= 301) << stops;
        if (built) {
            // Tickets past 150 have no column: stop 301 holds fares for tickets 1..150 only.
            EXPECT_EQ(route.records[300].SeiriNum, 301);
            // Stop 301 is S1 (300 % 4 = 0) and ticket 150 is taken at S2 (149 % 4 = 1). Both lie
            // in Z1, so fare F1 of 160 applies and the last column cannot be 0.
            EXPECT_NE(route.records[300].Data[150], 0);
        } else {
            // The message gives both the number of stops found and the number allowed.
            EXPECT_TRUE(error.contains(u"302"_s) && error.contains(u"301"_s)) << error.toStdString();
        }
    }
}

// Loading accepts a stop_times row whose stop is unknown; the gap is found only when a trip that
// uses the stop is built.
TEST_F(GtfsImportTest, AStopMissingFromStopsTxtIsNamed)
{
    GtfsFeedFixture f = GtfsFeedFixture::sample();
    f.files[u"stop_times.txt"_s] += "T1,1,1,S9,40,0,0\n";
    ASSERT_TRUE(load(f)) << error.toStdString();
    GtfsRouteImport route;
    EXPECT_FALSE(route.build(model, model.tripIndex("T1"), &error));
    EXPECT_TRUE(error.contains(u"S9"_s)) << error.toStdString();
}

TEST_F(GtfsImportTest, NamesShiftJisCannotHoldAreStoredInTheirNearestFormAndListed)
{
    GtfsFeedFixture f = GtfsFeedFixture::sample();
    f.files[u"stops.txt"_s] = "stop_id,stop_name,zone_id\nS1,𠮷野～前,Z1\nS2,Café,Z1\nS3,x,Z2\nS4,y,Z3\n";
    ASSERT_TRUE(load(f)) << error.toStdString();
    const GtfsRouteImport route = import("T1");
    // The character outside Shift_JIS becomes 〓 while its neighbours, the wave dash among them,
    // stay as they are.
    EXPECT_EQ(route.records[0].Chimei, u"〓野～前"_s);
    EXPECT_EQ(route.records[1].Chimei, u"Cafe"_s);
    // Only the two altered names are listed; x and y fit as they are.
    EXPECT_EQ(route.renamed.size(), 2) << route.renamed.join(u'\n').toStdString();
}

TEST_F(GtfsImportTest, PositionsFollowTheRecordsAndAreLeftEmptyWhereTheFeedGivesNone)
{
    GtfsFeedFixture f = GtfsFeedFixture::sample();
    // S2 has no latitude, S3 has one beyond 90 degrees and S4 has a longitude that is not a
    // number. One bad value empties both coordinates of the stop.
    f.files[u"stops.txt"_s] = "stop_id,stop_name,zone_id,stop_lat,stop_lon\n"
                              "S1,a,Z1,35.6812,139.7671\nS2,b,Z1,,139\nS3,c,Z2,91,139\nS4,d,Z3,35.5,east\n";
    ASSERT_TRUE(load(f)) << error.toStdString();
    const GtfsRouteImport route = import("T1");
    // Stops without a position keep their row, so the first column still matches the number of the
    // record.
    EXPECT_EQ(gtfsPositionsCsv(route.positions), "stop,lat,lon\n1,35.6812,139.7671\n2,,\n3,,\n4,,\n");
    EXPECT_TRUE(route.warnings.join(u'\n').contains(u"3 of the 4 stops have no stop_lat/stop_lon"_s))
        << route.warnings.join(u'\n').toStdString();
}

TEST(Cp932SafeText, NearestForms)
{
    const std::vector<std::pair<QString, QString>> cases{
        {u"駅前①ｱ～－"_s, u"駅前①ｱ～－"_s},  // already fine
        {u"㋿二年"_s, u"令和二年"_s},         // compatibility form
        {u"Ōsaka"_s, u"Osaka"_s},            // accent dropped
        {u"𠮷😀"_s, u"〓〓"_s},              // nothing near
        {u"a\"b\tc"_s, u"a\"b\tc"_s},
    };
    // The result can be longer than the input: the single character ㋿ turns into the two
    // characters 令和. Quotes and tabs pass through unchanged.
    for (const auto& [in, want] : cases)
        EXPECT_EQ(Cp932SafeText::nearest(in), want) << in.toStdString();
}

TEST_F(GtfsImportTest, ZipWithOrWithoutAFolderReadsLikeTheFolder)
{
    const GtfsFeedFixture f = GtfsFeedFixture::sample();
    // The empty name puts the files at the top of the archive, the other one under feed/. Either
    // way the import must give the values that the folder gives.
    for (const QString& inner : {QString(), u"feed"_s}) {
        const QString zip = dir.filePath(u"feed-%1.zip"_s.arg(inner));
        ASSERT_TRUE(f.writeZip(zip, inner));
        GtfsFeed feed;
        GtfsModel zipped;
        ASSERT_TRUE(feed.open(zip, &error) && zipped.load(feed, &error)) << error.toStdString();
        GtfsRouteImport route;
        ASSERT_TRUE(route.build(zipped, zipped.tripIndex("T1"), &error));
        EXPECT_EQ(route.records[2].Chimei, u"市役所\"前\""_s);
        EXPECT_EQ(route.records[3].Data[1], 300);
        EXPECT_EQ(zipped.agencyName("A"), u"市営バス"_s);
    }
}

TEST_F(GtfsImportTest, ReadingShowsItsProgressAndStopsWhenAsked)
{
    const GtfsFeedFixture f = GtfsFeedFixture::sample();
    // Sums the unpacked sizes. The zip has to report this same total, not the size of its
    // compressed data.
    qint64 stated = 0;
    for (const auto& [name, bytes] : f.files)
        stated += bytes.size();
    const QString folder = dir.filePath(u"progress"_s);
    const QString zip = dir.filePath(u"progress.zip"_s);
    ASSERT_TRUE(f.writeFolder(folder) && f.writeZip(zip, u"inner"_s));
    for (const QString& path : {folder, zip}) {
        GtfsImport feed;
        GtfsImport::Options options;
        std::vector<qint64> seen;
        // Starts at a value no feed can have, so a callback that is never called fails the
        // comparison below.
        qint64 size = -1;
        options.progress = [&](qint64 read, qint64 s) {
            seen.push_back(read);
            size = s;
            return true;
        };
        ASSERT_TRUE(feed.open(path, options, &error)) << error.toStdString();
        EXPECT_EQ(size, stated) << path.toStdString();
        ASSERT_FALSE(seen.empty());
        // The count of bytes read may stay the same between two calls but must not go back.
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        // stopped() tells a reading ended by the callback from one that failed for another reason,
        // so it stays false after a success.
        EXPECT_FALSE(feed.stopped());

        // Told to stop at its first block of text, it reads no further and the open fails.
        int calls = 0;
        options.progress = [&](qint64, qint64) {
            ++calls;
            return false;
        };
        // The same GtfsImport object is opened again on purpose, to show that one reading leaves
        // nothing behind for the next.
        EXPECT_FALSE(feed.open(path, options, &error));
        EXPECT_TRUE(feed.stopped());
        // One call exactly: after the first false the callback must not be asked again.
        EXPECT_EQ(calls, 1) << path.toStdString();

        // The next reading starts afresh.
        options.progress = {};
        EXPECT_TRUE(feed.open(path, options, &error)) << error.toStdString();
        EXPECT_FALSE(feed.stopped());
    }
}

TEST_F(GtfsImportTest, AFileThatIsNeitherZipNorFolderIsRefused)
{
    GtfsFeed feed;
    EXPECT_FALSE(feed.open(dir.filePath(u"nothing-here"_s), &error));
    EXPECT_TRUE(error.contains(u"nothing-here"_s));
    // The name ends in .zip but the content is plain text, so the refusal has to rest on what the
    // file holds.
    QFile text(dir.filePath(u"feed.zip"_s));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("stop_id,stop_name\n");
    // Closing writes out the buffered text before the feed is opened from the same path.
    text.close();
    EXPECT_FALSE(feed.open(text.fileName(), &error));
    EXPECT_TRUE(error.contains(u"zip"_s)) << error.toStdString();
}

TEST_F(GtfsImportTest, PatternsGroupTripsWithTheSameStops)
{
    GtfsFeedFixture f = GtfsFeedFixture::sample();
    f.files[u"trips.txt"_s] += "R1,W,T6,1,駅前\n";
    // T6 lists S1 before S4, but its sequences 2 and 1 put S4 first, as in T2. Grouping by the
    // order of the rows would miss the match.
    f.files[u"stop_times.txt"_s] += "T6,1,1,S1,2,0,0\nT6,1,1,S4,1,0,0\n";  // T2's stops
    ASSERT_TRUE(load(f)) << error.toStdString();
    const std::vector<GtfsPattern> patterns = gtfsPatterns(model, model.routeIndex("R1"));
    // R1 has three patterns: T1 alone, T2 together with T6, and T3 alone. T4 belongs to R2 and
    // does not count.
    ASSERT_EQ(patterns.size(), 3u);
    EXPECT_EQ(model.trips[std::size_t(patterns[1].trip)].id, "T2");
    EXPECT_EQ(patterns[1].trips, 2);
    // T4 has no trip_headsign, so the name of its last stop, S3, takes its place.
    EXPECT_EQ(gtfsHeadsign(model, model.trips[std::size_t(model.tripIndex("T4"))]), u"市役所\"前\""_s);
}

namespace {

// The sample feed with some files replaced, read from memory.
struct MemoryFeed {
    GtfsFeed feed;
    GtfsModel model;
    QString error;
    bool load(const GtfsFeedFixture& f, GtfsModel::Options options = {})
    {
        // openFiles() has to come before load(), which reads from the feed. The model is replaced
        // each time, so one MemoryFeed can load several feeds in turn.
        feed.openFiles(f.files);
        model = GtfsModel{};
        return model.load(feed, &error, options);
    }
    GtfsRouteImport import(const std::string& trip)
    {
        GtfsRouteImport route;
        EXPECT_TRUE(route.build(model, model.tripIndex(trip), &error)) << error.toStdString();
        return route;
    }
};

} // namespace

TEST(GtfsFeedRules, AFeedInShiftJisIsReadAsSuchAndSaidSo)
{
    GtfsFeedFixture f = GtfsFeedFixture::sample();
    // The BOM of agency.txt is removed first: a file that begins with one claims to be UTF-8 and
    // is not read again as Shift_JIS.
    for (const QString& name : {u"stops.txt"_s, u"trips.txt"_s, u"agency.txt"_s})
        f.files[name] = Cp932::encode(QString::fromUtf8(f.files[name]).remove(QChar(0xFEFF)));
    MemoryFeed m;
    ASSERT_TRUE(m.load(f)) << m.error.toStdString();
    // The comma in the quoted name must survive the second reading, so the quoting rules apply in
    // both encodings.
    EXPECT_EQ(m.model.stops[1].name, u"本町, 二丁目"_s);
    EXPECT_EQ(m.model.agencyName("A"), u"市営バス"_s);
    EXPECT_EQ(m.import("T1").announcements.front().Text, u"このバスは、車庫前行きです。"_s);
    // One line per file, naming it; the UTF-8 files say nothing.
    const QStringList lines = m.model.warnings.filter(u"Shift_JIS"_s);
    ASSERT_EQ(lines.size(), 3) << m.model.warnings.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(u"agency.txt is not UTF-8 (line 2"_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(u"stops.txt"_s) && lines[2].startsWith(u"trips.txt"_s));

    // Neither: refused, naming the file and the lines.
    f.files[u"stops.txt"_s] += "S5,\x81\x20,Z1\r\n";
    EXPECT_FALSE(m.load(f));
    EXPECT_TRUE(m.error.contains(u"stops.txt"_s) && m.error.contains(u"neither UTF-8"_s)
                && m.error.contains(u"line 6"_s))
        << m.error.toStdString();
}

TEST(GtfsFeedRules, ADuplicatedColumnInAnyFileIsRefusedByName)
{
    struct Case { QString file; QByteArray bytes; const char* column; };
    // The translations case has no data rows: the header by itself is enough for a refusal.
    const std::vector<Case> cases{
        {u"stop_times.txt"_s, "trip_id,stop_id,stop_sequence,stop_sequence\nT1,S1,1,4\nT1,S4,2,3\n", "stop_sequence"},
        {u"stops.txt"_s, "stop_id,stop_name,stop_name\nS1,a,b\n", "stop_name"},
        {u"fare_rules.txt"_s, "fare_id,origin_id,origin_id\nF1,Z1,Z2\n", "origin_id"},
        {u"translations.txt"_s, "trans_id,lang,translation,lang\n", "lang"},
    };
    for (const Case& c : cases) {
        GtfsFeedFixture f = GtfsFeedFixture::sample();
        f.files[c.file] = c.bytes;
        MemoryFeed m;
        EXPECT_FALSE(m.load(f)) << c.column;
        EXPECT_TRUE(m.error.contains(c.file) && m.error.contains(u"\"%1\""_s.arg(QLatin1String(c.column)))
                    && m.error.contains(u"twice"_s))
            << m.error.toStdString();
    }
}

TEST(GtfsFeedRules, ContainsIdRulesPriceOnlyRidesThroughEveryZoneTheyName)
{
    // T3 runs 駅前 (Z1) → 市役所前 (Z2); T1 runs Z1, Z1, Z2, Z3.
    struct Case { const char* name; QByteArray rules; std::vector<int> t1Last; int t3; };
    // t1Last holds the fares at the last stop of T1 for tickets 1 and 2, and t3 the fare at the
    // second stop of T3. The contains_id rows of one fare count together: with F2 naming Z1 and
    // Z2, a ride has to touch both. Ticket 2 is taken in Z2 and never passes Z1, so it stays at 0.
    const std::vector<Case> cases{
        // A fare for rides through a zone no trip visits prices nothing.
        {"ZoneNoTripVisits", "fare_id,route_id,origin_id,destination_id,contains_id\nF1,R1,,,Z9\n", {0, 0}, 0},
        // Through Z1 and Z2: from 駅前 onwards once Z2 is reached, not within Z1.
        {"AllNamedZones", "fare_id,route_id,origin_id,destination_id,contains_id\nF2,R1,,,Z1\nF2,R1,,,Z2\n",
         {210, 0}, 210},
        // Z3 as well: only the ride to 車庫前 passes through all three.
        {"ThreeZones",
         "fare_id,route_id,origin_id,destination_id,contains_id\nF3,,,,Z1\nF3,,,,Z2\nF3,,,,Z3\n", {300, 0}, 0},
        // A plain rule and a contains rule: the lower price of those that match.
        {"WithPlainRule",
         "fare_id,route_id,origin_id,destination_id,contains_id\nF3,,Z1,Z3,\nF2,,Z1,,Z3\n", {210, 0}, 0},
    };
    for (const Case& c : cases) {
        GtfsFeedFixture f = GtfsFeedFixture::sample();
        f.files[u"fare_rules.txt"_s] = c.rules;
        MemoryFeed m;
        ASSERT_TRUE(m.load(f)) << m.error.toStdString();
        const GtfsRouteImport t1 = m.import("T1");
        EXPECT_EQ(t1.records[1].Data[1], 0) << c.name;  // 駅前 → 本町, 二丁目 stays in Z1
        EXPECT_EQ(t1.records[3].Data[1], c.t1Last[0]) << c.name;
        EXPECT_EQ(t1.records[3].Data[2], c.t1Last[1]) << c.name;
        // T3 ends in Z2, so rules that need Z3 must leave it without a fare.
        EXPECT_EQ(m.import("T3").records[1].Data[1], c.t3) << c.name;
    }
}

TEST(GtfsFeedRules, TheGreetingSaysTheHeadsignOnceWithItsOwnIki)
{
    // An ending 行 or 行き and any space after it are taken off before 行きです is added, so the ending
    // is not spoken twice. The rule looks only at the last characters: 急行 loses its 行 as well and
    // comes out as 急行きです.
    const std::vector<std::pair<QString, QString>> cases{
        {u"車庫前"_s, u"このバスは、車庫前行きです。"_s},
        {u"八草キャンパス行"_s, u"このバスは、八草キャンパス行きです。"_s},
        {u"駅前行き "_s, u"このバスは、駅前行きです。"_s},
        {u"行"_s, u"このバスは、行きです。"_s},
        {u"急行"_s, u"このバスは、急行きです。"_s},
    };
    for (const auto& [headsign, greeting] : cases)
        EXPECT_EQ(gtfsGreeting(headsign), greeting) << headsign.toStdString();
}

TEST(GtfsFeedRules, ReadingsAreAddedToTheFolderAndItsOwnKept)
{
    using Pairs = GtfsReadingsMerge::Pairs;
    const Pairs existing{{u"駅前"_s, u"えきまえ"_s}, {u"本町"_s, u"もとまち"_s}};
    const GtfsReadingsMerge m =
        GtfsReadingsMerge::merge(existing, {{u"本町"_s, u"ほんまち"_s}, {u"駅前"_s, u"えきまえ"_s}, {u"港"_s, u"みなと"_s}});
    // The folder's own pairs keep their order and new ones go to the end. 駅前 is offered with the
    // reading it already has, so it is neither added nor a conflict.
    EXPECT_EQ(m.merged, (Pairs{{u"駅前"_s, u"えきまえ"_s}, {u"本町"_s, u"もとまち"_s}, {u"港"_s, u"みなと"_s}}));
    EXPECT_EQ(m.added, (Pairs{{u"港"_s, u"みなと"_s}}));
    ASSERT_EQ(m.conflicts.size(), 1u);
    // For a name with two different readings the folder's one stays in the merged list, and the
    // offered one is only reported.
    EXPECT_EQ(m.conflicts[0].written, u"本町"_s);
    EXPECT_EQ(m.conflicts[0].kept, u"もとまち"_s);
    EXPECT_EQ(m.conflicts[0].offered, u"ほんまち"_s);
    EXPECT_EQ(m.existing, 2u);
}

TEST(GtfsFeedRules, FeedWideFindingsAreWarningsOrRefusals)
{
    struct Case {
        const char* name;
        std::map<QString, QByteArray> replace;  // an empty name removes every file
        bool forListing;
        bool loads;
        QString says;
    };
    const std::vector<Case> cases{
        {"ListingWithBrokenFareRules", {{u"fare_rules.txt"_s, "fare,route\nF1,R1\n"}}, true, true,
         u"fare_rules.txt: the column fare_id is missing"_s},
        {"ImportWithBrokenFareRules", {{u"fare_rules.txt"_s, "fare,route\nF1,R1\n"}}, false, false,
         u"fare_rules.txt: the column fare_id is missing"_s},
        {"NoRoutes", {{u"routes.txt"_s, "route_id,route_short_name\n"}}, true, false, u"no routes"_s},
        {"EmptyRoutesFile", {{u"routes.txt"_s, ""}}, false, false, u"no routes"_s},
        {"EmptyFeed", {{QString(), {}}}, true, false, u"no routes"_s},
        {"StopTimesOfUnknownTrips",
         {{u"stop_times.txt"_s, "trip_id,stop_id,stop_sequence\nT1,S1,1\nT8,S1,1\nT9,S2,1\nT1,S2,2\n"}}, false, true,
         u"stop_times.txt: 2 rows are for trips that trips.txt does not have (the first, line 3: trip \"T8\")"_s},
    };
    for (const Case& c : cases) {
        GtfsFeedFixture f = GtfsFeedFixture::sample();
        for (const auto& [name, bytes] : c.replace) {
            if (name.isEmpty())
                f.files.clear();
            else
                f.files[name] = bytes;
        }
        MemoryFeed m;
        GtfsModel::Options options;
        options.forListing = c.forListing;
        EXPECT_EQ(m.load(f, options), c.loads) << c.name << ": " << m.error.toStdString();
        // A feed that loads has its finding among the warnings, one that is refused has it in the
        // error.
        const QString said = c.loads ? m.model.warnings.join(u'\n') : m.error;
        EXPECT_TRUE(said.contains(c.says)) << c.name << ": " << said.toStdString();
    }
}

TEST_F(GtfsImportTest, ArchivesWithTwoFeedsOrMembersLeadingOutsideAreRefusedByName)
{
    const GtfsFeedFixture f = GtfsFeedFixture::sample();
    const QString two = dir.filePath(u"two.zip"_s);
    {
        GtfsFeedFixture both;
        // Two complete copies of the feed under different folders, so nothing in the archive
        // itself says which one is meant.
        for (const auto& [name, bytes] : f.files) {
            both.files[u"bus/"_s + name] = bytes;
            both.files[u"tram/"_s + name] = bytes;
        }
        ASSERT_TRUE(both.writeZip(two));
    }
    GtfsFeed feed;
    EXPECT_FALSE(feed.open(two, &error));
    // The message lists the folders to choose from and the option that chooses one.
    EXPECT_TRUE(error.contains(u"\"bus\", \"tram\""_s) && error.contains(u"--folder"_s)) << error.toStdString();
    ASSERT_TRUE(feed.open(two, &error, u"tram"_s)) << error.toStdString();
    ASSERT_TRUE(model.load(feed, &error)) << error.toStdString();
    // Four stops, not eight: only the files under tram were read.
    EXPECT_EQ(model.stops.size(), 4u);
    EXPECT_FALSE(feed.open(two, &error, u"ferry"_s));
    EXPECT_TRUE(error.contains(u"ferry"_s)) << error.toStdString();

    // The second name begins inside the archive but climbs two levels and so ends above its top.
    // The rest of each archive is a complete feed, yet one such member is enough to refuse it.
    for (const QString& bad : {u"../stops.txt"_s, u"feed/../../x.txt"_s, u"/etc/stops.txt"_s}) {
        GtfsFeedFixture evil = f;
        evil.files[bad] = "x";
        const QString zip = dir.filePath(u"evil.zip"_s);
        ASSERT_TRUE(evil.writeZip(zip));
        EXPECT_FALSE(feed.open(zip, &error));
        EXPECT_TRUE(error.contains(u"\"%1\""_s.arg(bad)) && error.contains(u"outside"_s)) << error.toStdString();
    }
}

TEST_F(GtfsImportTest, LongNamesAreCutBeforeTheyAreConvertedAndReportedAsCut)
{
    GtfsFeedFixture f = GtfsFeedFixture::sample();
    // As long as a field may be: one byte more than a record holds.
    const QByteArray longName(GtfsCsvReader::kMaxFieldBytes, 'a');
    f.files[u"stops.txt"_s] = "stop_id,stop_name,zone_id\nS1," + longName + ",Z1\nS2,Café,Z1\nS3,x,Z2\nS4,y,Z3\n";
    MemoryFeed m;
    ASSERT_TRUE(m.load(f)) << m.error.toStdString();
    const GtfsRouteImport route = m.import("T1");
    // A record holds at most 65535 bytes of a name, and each a takes one byte, so one character is
    // lost.
    EXPECT_EQ(route.records[0].Chimei, QString(65535, u'a'));
    ASSERT_EQ(route.cut.size(), 1);
    EXPECT_TRUE(route.cut[0].contains(u"65536 characters"_s) && route.cut[0].contains(u"65535 bytes"_s))
        << route.cut[0].toStdString();
    // The report has to shorten the name it quotes, or it would be as long as the name itself.
    EXPECT_LT(route.cut[0].size(), 200);
    // The cut name is not listed here, because none of its characters had to be replaced.
    EXPECT_EQ(route.renamed, QStringList{u"\"Café\" → \"Cafe\""_s});
}

namespace {

// The address space the process has now, from /proc.
qint64 addressSpace()
{
    // The kernel gives this value in kilobytes, as in "VmSize:  2048 kB". mid(7) skips the label,
    // the first word after trimming is the number, and 2048 * 1024 makes 2097152 bytes. The result
    // is -1 when the file cannot be opened or has no such line.
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// Opens the feed in a child process allowed only `room` more bytes of address space than this
// one has: 1 when refused with a message, 0 when read, anything else when the child died.
int openWithin(const QString& zip, qint64 room, const GtfsImport::Options& options)
{
    // Measured before the fork, since the child starts as a copy of this process with the same
    // address space. The limit is then this size plus room.
    const qint64 now = addressSpace();
    // The limit cannot be tried in the test process itself: running out of memory there would end
    // the whole test run.
    const pid_t pid = fork();
    if (pid == 0) {
#if !defined(__SANITIZE_ADDRESS__) && !(defined(__has_feature) && __has_feature(address_sanitizer))
        const rlimit cap{rlim_t(now + room), rlim_t(now + room)};
        // From here on, a request for memory beyond the cap fails in the child, while the parent
        // keeps its own limits.
        setrlimit(RLIMIT_AS, &cap);
#else
        (void)now;
        (void)room;  // the sanitizer reserves terabytes of address space: only the limits are checked
#endif
        GtfsImport feed;
        QString error;
        // _exit() skips exit handlers and buffers copied from the parent, and the child never
        // returns to the test, whose cleanup would delete the temporary folder the parent still
        // uses. Code 3 marks a refusal without a message, which the caller counts as a failure.
        _exit(feed.open(zip, options, &error) ? 0 : error.isEmpty() ? 3 : 1);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    // Keeps a death by signal apart from the child's own codes: an abort, signal 6, comes back as
    // 134.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

TEST_F(GtfsImportTest, BombsAreRefusedWithinTheirMemory)
{
    // The file named by file consists of head followed by row, repeated until it has at least the
    // given number of bytes.
    struct Case {
        const char* name;
        QString file;
        QByteArray head, row;
        qint64 bytes;
        GtfsImport::Options options;
        QString says;
    };
    // The ratio check is raised out of the way here and for feedCap, because rows this repetitive
    // would be refused for their packing before the bound under test is reached.
    GtfsImport::Options modelCap;
    modelCap.maxModelBytes = 8 << 20;
    modelCap.limits.inflateRatio = 1 << 20;  // past the ratio, to reach the model's own bound
    GtfsImport::Options feedCap;
    feedCap.limits.feedBytes = 16 << 20;
    feedCap.limits.inflateRatio = 1 << 20;
    // Each case is meant to meet a different bound: the packing ratio, the length of one field,
    // the memory of the model and the total text of the feed. The huge name has no line break in
    // its repeated part, so all 40 MB belong to a single field.
    const std::vector<Case> cases{
        {"PackedTooTightly", u"stop_times.txt"_s, "trip_id,stop_id,stop_sequence\n", "T1,S1,1\n", 40 << 20, {},
         u"stop_times.txt: unpacks to more than 100 times"_s},
        {"OneHugeName", u"stops.txt"_s, "stop_id,stop_name\nS1,", "駅", 40 << 20, modelCap,
         u"stops.txt line 2, the column \"stop_name\": a field longer than 64 KB"_s},
        {"TooManyStops", u"stops.txt"_s, "stop_id,stop_name\n", "S1,駅前\n", 40 << 20, modelCap,
         u"the feed holds more than the 8 MB an import keeps in memory"_s},
        {"TooMuchText", u"stop_times.txt"_s, "trip_id,stop_id,stop_sequence\n", "T9,S1,1\n", 40 << 20, feedCap,
         u"more than the 16 MB of text an import reads"_s},
    };
    for (const Case& c : cases) {
        GtfsFeedFixture f = GtfsFeedFixture::sample();
        QByteArray bytes = c.head;
        while (bytes.size() < c.bytes)
            bytes += c.row;
        f.files[c.file] = bytes;
        const QString zip = dir.filePath(u"bomb.zip"_s);
        ASSERT_TRUE(f.writeZip(zip));
        // The map and bytes share one buffer, so both have to let go of it before its 40 MB are
        // freed. Otherwise the child would start with the unpacked text already in its memory.
        f.files.clear();
        bytes.clear();
        bytes.squeeze();
        // Unpacking 40 MB whole and keeping copies of it would soon use up the 64 MB of room. Only
        // the result 1, a refusal with a message, passes.
        EXPECT_EQ(openWithin(zip, 64 << 20, c.options), 1) << c.name;
        GtfsImport feed;
        // Opened a second time in this process, because the child hands back only an exit code and
        // not its message.
        EXPECT_FALSE(feed.open(zip, c.options, &error)) << c.name;
        EXPECT_TRUE(error.contains(c.says)) << c.name << ": " << error.toStdString();
    }
}
