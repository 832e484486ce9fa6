/*
 * Checks reading and writing of the CSV file that gives a route's stops their positions. Reading
 * needs a valid header, then takes the records by stop number. Records it cannot use do not make
 * the read fail but are listed as problems, which the tests compare word for word. Writing is
 * checked against exact bytes and by reading the result back.
 */
#include <gtest/gtest.h>

#include "gps/StopPositions.h"

namespace {

// Expects the read itself to succeed, since faulty records are reported through problems() and not
// through the return value.
QStringList problemsOf(const QByteArray& bytes, int stops, const QStringList& names = {})
{
    StopPositions p;
    QString error;
    EXPECT_TRUE(p.read(bytes, stops, &error, names)) << error.toStdString();
    return p.problems();
}

} // namespace

TEST(StopPositions, ReadsEveryRecordWithItsRadius)
{
    StopPositions p;
    QString error;
    // Covers a UTF-8 byte order mark, CRLF line ends, a quoted number and an empty radius, which
    // is read as 0.
    ASSERT_TRUE(p.read("\xEF\xBB\xBFstop,lat,lon,radius_m\r\n1,35.681236,139.767125,40\r\n2,35.6895,139.6917,\r\n"
                       "3,\"35.7\",139.7,15.5\r\n",
                       3, &error));
    ASSERT_EQ(p.stops().size(), 3u);
    EXPECT_EQ(p.stops()[0].point, (GeoPoint{35.681236, 139.767125}));
    EXPECT_EQ(p.stops()[0].radius, 40);
    EXPECT_EQ(p.stops()[1].radius, 0);
    EXPECT_EQ(p.stops()[2].radius, 15.5);
    EXPECT_TRUE(p.problems().isEmpty()) << p.problems().join(u'\n').toStdString();
}

TEST(StopPositions, ColumnsByNameInAnyOrder)
{
    StopPositions p;
    QString error;
    // With -1 no stop count is given and the records decide it, here 2. The records are put in
    // stop order, and the extra name column is ignored.
    ASSERT_TRUE(p.read("lon,name,stop,lat\n139.5,x,2,35.5\n139.4,y,1,35.4\n", -1, &error));
    ASSERT_EQ(p.stops().size(), 2u);
    EXPECT_EQ(p.stops()[0].point, (GeoPoint{35.4, 139.4}));
    EXPECT_EQ(p.stops()[1].point, (GeoPoint{35.5, 139.5}));
}

TEST(StopPositions, ProblemsNameTheStopAndTheLine)
{
    const QStringList names{QStringLiteral("駅前"), QStringLiteral("市役所"), QStringLiteral("病院"),
                            QStringLiteral("港"), QStringLiteral("空港"), QStringLiteral("終点")};
    const QStringList problems =
        problemsOf("stop,lat,lon\n"
                   "1,35.0,139.0\n"
                   "2,95.0,139.0\n"          // latitude out of range
                   "3,35.01,139.0\n"
                   "3,35.02,139.0\n"         // again
                   "4,35.6,139.0\n"          // 65 km from stop 3
                   "x,35.0,139.0\n"
                   "9,35.0,139.0\n"          // no such stop
                   "5,north,139.0\n"
                   "6,,\n",                  // no position
                   6, names);
    const QStringList expected{
        QStringLiteral("line 5: stop 3 (病院) is given again (first on line 4); this line is left out"),
        QStringLiteral("line 7: the stop number \"x\" is not a number"),
        QStringLiteral("line 8: there is no stop 9 (the route has 6)"),
        QStringLiteral("line 9: stop 5 (空港): the position \"north\", \"139.0\" is not two numbers"),
        QStringLiteral("stop 2 (市役所): the position 95, 139 is out of range (latitude -90 to 90, longitude -180 to 180)"),
        QStringLiteral("stop 3 (病院) and stop 4 (港) are 65.6 km apart (more than 50 km)"),
        QStringLiteral("stop 5 (空港) has no position"),
        QStringLiteral("stop 6 (終点) has no position"),
    };
    EXPECT_EQ(problems, expected) << problems.join(u'\n').toStdString();
}

TEST(StopPositions, RejectsWhatIsNotAPositionFile)
{
    StopPositions p;
    QString error;
    EXPECT_FALSE(p.read("name,lat,lon\n1,2,3\n", 1, &error));
    EXPECT_EQ(error, QStringLiteral("line 1: the header must name the columns stop, lat and lon (radius_m optional)"));
    // These bytes are not valid UTF-8, so the whole file is refused and not just the record.
    EXPECT_FALSE(p.read("stop,lat,lon\n1,\x82\xa0,3\n", 1, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(p.read("", 1, &error));
    EXPECT_EQ(error, QStringLiteral("no header line \"stop,lat,lon\""));
}

TEST(StopPositions, WritesWhatItReads)
{
    std::vector<StopPosition> stops(3);
    stops[0].point = GeoPoint{35.681236, 139.767125};
    stops[2].point = GeoPoint{-0.5, 0};
    stops[2].radius = 25;
    const QByteArray bytes = StopPositions::write(stops);
    // Stop 2 has no point and gets no line. The radius column is there because stop 3 has one, and
    // stays empty for stop 1.
    EXPECT_EQ(bytes, QByteArray("stop,lat,lon,radius_m\n1,35.681236,139.767125,\n3,-0.5,0,25\n"));
    StopPositions back;
    // A null error pointer is allowed. The count of 3 brings stop 2 back as an entry without a
    // point.
    ASSERT_TRUE(back.read(bytes, 3, nullptr));
    EXPECT_EQ(back.stops()[0].point, stops[0].point);
    EXPECT_FALSE(back.stops()[1].point);
    EXPECT_EQ(back.stops()[2].radius, 25);
    stops[2].radius = 0;
    // With no radius left the column is dropped altogether.
    EXPECT_EQ(StopPositions::write(stops), QByteArray("stop,lat,lon\n1,35.681236,139.767125\n3,-0.5,0\n"));
}

TEST(StopPositions, BesideTheFareFile)
{
    EXPECT_EQ(StopPositions::pathFor(QStringLiteral("/data/fare/123.hy3")), QStringLiteral("/data/fare/123pos.csv"));
}
