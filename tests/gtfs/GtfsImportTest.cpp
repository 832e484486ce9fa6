#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "GtfsFeedFixture.h"
#include "gtfs/Cp932SafeText.h"
#include "gtfs/GtfsFeed.h"
#include "gtfs/GtfsModel.h"
#include "gtfs/GtfsRouteImport.h"

using namespace Qt::StringLiterals;

namespace {

class GtfsImportTest : public ::testing::Test {
protected:
    // Loads the fixture from a folder; false with the message in error.
    bool load(const GtfsFeedFixture& fixture)
    {
        model = GtfsModel{};
        const QString path = dir.filePath(u"feed%1"_s.arg(++serial));
        if (!fixture.writeFolder(path))
            return false;
        GtfsFeed feed;
        return feed.open(path, &error) && model.load(feed, &error);
    }

    GtfsRouteImport import(const std::string& trip)
    {
        GtfsRouteImport route;
        EXPECT_TRUE(route.build(model, model.tripIndex(trip), &error)) << error.toStdString();
        return route;
    }

    QTemporaryDir dir;
    int serial = 0;
    GtfsModel model;
    QString error;
};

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
    ASSERT_EQ(route.warnings.size(), 1);
    EXPECT_TRUE(route.warnings[0].contains(u"市役所\"前\""_s) && route.warnings[0].contains(u"車庫前"_s))
        << route.warnings[0].toStdString();
    EXPECT_TRUE(route.renamed.isEmpty());
}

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
    EXPECT_EQ(route.readings, (Pairs{{u"駅前"_s, u"えきまえ"_s}, {u"本町, 二丁目"_s, u"ほんまちにちょうめ"_s}}));
}

TEST_F(GtfsImportTest, ReadingsFromTheGtfsTranslationsForm)
{
    GtfsFeedFixture f = GtfsFeedFixture::sample();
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
    EXPECT_EQ(route.announcements.back().Text, u"次は、しゃこまえです。"_s);
}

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
    f.files[u"fare_attributes.txt"_s] = "";
    f.files[u"fare_rules.txt"_s] = "fare_id,route_id\n";
    ASSERT_TRUE(load(f)) << error.toStdString();
    const GtfsRouteImport route = import("T1");
    EXPECT_EQ(route.records[3].Data[1], 0);
    EXPECT_EQ(route.warnings.size(), 4) << route.warnings.join(u'\n').toStdString();
}

TEST_F(GtfsImportTest, RefusesMoreStopsThanTheFareTableHolds)
{
    for (const int stops : {301, 302}) {
        GtfsFeedFixture f = GtfsFeedFixture::sample();
        QByteArray times = "trip_id,stop_id,stop_sequence\n";
        for (int i = 0; i < stops; ++i)
            times += "T1,S" + QByteArray::number(i % 4 + 1) + "," + QByteArray::number(i) + "\n";
        f.files[u"stop_times.txt"_s] = times;
        ASSERT_TRUE(load(f)) << error.toStdString();
        GtfsRouteImport route;
        const bool built = route.build(model, model.tripIndex("T1"), &error);
        EXPECT_EQ(built, stops <= 301) << stops;
        if (built) {
            // Tickets past 150 have no column: stop 301 holds fares for tickets 1..150 only.
            EXPECT_EQ(route.records[300].SeiriNum, 301);
            EXPECT_NE(route.records[300].Data[150], 0);
        } else {
            EXPECT_TRUE(error.contains(u"302"_s) && error.contains(u"301"_s)) << error.toStdString();
        }
    }
}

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
    EXPECT_EQ(route.records[0].Chimei, u"〓野～前"_s);
    EXPECT_EQ(route.records[1].Chimei, u"Cafe"_s);
    EXPECT_EQ(route.renamed.size(), 2) << route.renamed.join(u'\n').toStdString();
}

TEST_F(GtfsImportTest, PositionsFollowTheRecordsAndAreLeftEmptyWhereTheFeedGivesNone)
{
    GtfsFeedFixture f = GtfsFeedFixture::sample();
    f.files[u"stops.txt"_s] = "stop_id,stop_name,zone_id,stop_lat,stop_lon\n"
                              "S1,a,Z1,35.6812,139.7671\nS2,b,Z1,,139\nS3,c,Z2,91,139\nS4,d,Z3,35.5,east\n";
    ASSERT_TRUE(load(f)) << error.toStdString();
    const GtfsRouteImport route = import("T1");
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
    for (const auto& [in, want] : cases)
        EXPECT_EQ(Cp932SafeText::nearest(in), want) << in.toStdString();
}

TEST_F(GtfsImportTest, ZipWithOrWithoutAFolderReadsLikeTheFolder)
{
    const GtfsFeedFixture f = GtfsFeedFixture::sample();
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

TEST_F(GtfsImportTest, AFileThatIsNeitherZipNorFolderIsRefused)
{
    GtfsFeed feed;
    EXPECT_FALSE(feed.open(dir.filePath(u"nothing-here"_s), &error));
    EXPECT_TRUE(error.contains(u"nothing-here"_s));
    QFile text(dir.filePath(u"feed.zip"_s));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("stop_id,stop_name\n");
    text.close();
    EXPECT_FALSE(feed.open(text.fileName(), &error));
    EXPECT_TRUE(error.contains(u"zip"_s)) << error.toStdString();
}

TEST_F(GtfsImportTest, PatternsGroupTripsWithTheSameStops)
{
    GtfsFeedFixture f = GtfsFeedFixture::sample();
    f.files[u"trips.txt"_s] += "R1,W,T6,1,駅前\n";
    f.files[u"stop_times.txt"_s] += "T6,1,1,S1,2,0,0\nT6,1,1,S4,1,0,0\n";  // T2's stops
    ASSERT_TRUE(load(f)) << error.toStdString();
    const std::vector<GtfsPattern> patterns = gtfsPatterns(model, model.routeIndex("R1"));
    ASSERT_EQ(patterns.size(), 3u);
    EXPECT_EQ(model.trips[std::size_t(patterns[1].trip)].id, "T2");
    EXPECT_EQ(patterns[1].trips, 2);
    EXPECT_EQ(gtfsHeadsign(model, model.trips[std::size_t(model.tripIndex("T4"))]), u"市役所\"前\""_s);
}
