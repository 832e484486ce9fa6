/*
 * Checks how recorded rides in GPX and NMEA form become a Track. Small helpers wrap the test data
 * and run a reader over an in-memory device, returning its result, track and error together.
 * Points or lines that cannot be used are skipped with a count and a reason naming the line, and a
 * read fails when nothing replayable is left or a limit is passed. Times are compared as UTC
 * milliseconds since 1970. The last test goes through TrackFile::read with real files.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include "NmeaFixture.h"
#include "core/SafeFile.h"
#include "gps/Track.h"

namespace {

struct Read {
    bool ok = false;
    Track track;
    QString error;
};

// The GPX and NMEA readers share one signature, so a function pointer is enough to run either.
// Track and error are returned on failure too.
Read readWith(bool (*read)(QIODevice&, Track&, QString*), const QByteArray& bytes)
{
    QBuffer b;
    // The data must be set before opening, because QBuffer ignores setData on an open buffer.
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    Read r;
    r.ok = read(b, r.track, &r.error);
    return r;
}

Read gpx(const QByteArray& bytes)
{
    return readWith(&TrackFile::readGpx, bytes);
}

Read nmea(const QByteArray& bytes)
{
    return readWith(&TrackFile::readNmea, bytes);
}

QByteArray gpxOf(const QByteArray& points)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
           "<trk><name>ride</name><trkseg>\n" +
           points + "</trkseg></trk></gpx>\n";
}

} // namespace

TEST(GpxReader, ReadsTrackPointsWithTimes)
{
    const Read r = gpx(gpxOf("<trkpt lat=\"35.681\" lon=\"139.767\"><ele>12</ele><time>2024-05-01T09:12:00Z</time></trkpt>\n"
                             "<trkpt lat=\"35.682\" lon=\"139.768\"><time>2024-05-01T18:12:01.500+09:00</time>"
                             "<extensions><x><time>bogus</time></x></extensions></trkpt>\n"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.track.points.size(), 2u);
    EXPECT_EQ(r.track.points[0].timeMs, 1714554720000);
    // 18:12:01.500 at +09:00 is 09:12:01.500 UTC, 1500 ms after the first point. The bogus time
    // inside the extensions must not replace the point's own.
    EXPECT_EQ(r.track.points[1].timeMs, 1714554721500);
    EXPECT_EQ(r.track.points[1].position, (GeoPoint{35.682, 139.768}));
    EXPECT_EQ(r.track.skipped, 0);
}

TEST(GpxReader, SkipsBadPointsWithACount)
{
    const Read r = gpx(gpxOf("<trkpt lat=\"35.681\" lon=\"139.767\"><time>2024-05-01T09:12:00Z</time></trkpt>\n"
                             "<trkpt lat=\"35.682\" lon=\"139.767\"></trkpt>\n"
                             "<trkpt lat=\"135.682\" lon=\"139.767\"><time>2024-05-01T09:12:02Z</time></trkpt>\n"
                             "<trkpt lat=\"35.683\" lon=\"139.767\"><time>yesterday</time></trkpt>\n"
                             "<trkpt lat=\"35.684\" lon=\"139.767\"><time>2024-05-01T09:11:00Z</time></trkpt>\n"
                             "<trkpt lat=\"35.685\" lon=\"139.767\"><time>2024-05-01T09:12:05Z</time></trkpt>\n"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The first and last points remain. The fourth skip is a time before 09:12:00, because a
    // track's times may not go back.
    EXPECT_EQ(r.track.points.size(), 2u);
    EXPECT_EQ(r.track.skipped, 4);
    EXPECT_EQ(r.track.summary(),
              QStringLiteral("2 points, 4 skipped (line 5: the point has no time; line 6: the point has no valid lat "
                             "and lon; line 7: \"yesterday\" is not a time (ISO 8601, e.g. 2024-05-01T09:12:00Z); "
                             "line 8: the time goes back)"));
}

TEST(GpxReader, RejectsTracksThatCannotBeReplayed)
{
    // A null error means that some message is required but its wording is left open. The garbage
    // bytes are given with a length because they begin with a NUL, where a plain C string would
    // end.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {"NoTimes", gpxOf("<trkpt lat=\"35\" lon=\"139\"/><trkpt lat=\"35.1\" lon=\"139\"></trkpt>"),
         "the track points have no times (<time>): a ride cannot be replayed without them"},
        {"NoPoints", gpxOf(""), "the file has no track points (<trkpt>)"},
        {"NotGpx", "<kml><Placemark/></kml>", "line 1: not a GPX file (the first element is <kml>, not <gpx>)"},
        {"Garbage", QByteArray("\x00\x01garbage\xff", 11), nullptr},
        {"Empty", "", nullptr},
    };
    for (const auto& c : cases) {
        const Read r = gpx(c.bytes);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_FALSE(r.error.isEmpty()) << c.name;
        if (c.error) {
            EXPECT_EQ(r.error, QString::fromUtf8(c.error)) << c.name;
        }
    }
}

TEST(GpxReader, ATruncatedFileKeepsThePointsBeforeTheBreak)
{
    QByteArray bytes = gpxOf("<trkpt lat=\"35.681\" lon=\"139.767\"><time>2024-05-01T09:12:00Z</time></trkpt>\n"
                             "<trkpt lat=\"35.682\" lon=\"139.767\"><time>2024-05-01T09:12:01Z</time></trkpt>\n"
                             "<trkpt lat=\"35.683\" lon=\"139.7");
    // Cuts just after the opening quote of the third point's lon, so the XML breaks off inside a
    // tag.
    bytes.truncate(bytes.indexOf("<trkpt lat=\"35.683\"") + 25);
    const Read r = gpx(bytes);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.track.points.size(), 2u);
    // The break itself counts as a skip, so the summary can tell that the track is incomplete.
    EXPECT_EQ(r.track.skipped, 1);
}

TEST(GpxReader, TooManyPointsIsRefusedInBoundedMemory)
{
    QByteArray points;
    const QByteArray one = "<trkpt lat=\"35\" lon=\"139\"><time>2024-05-01T00:00:00Z</time></trkpt>\n";
    // Every generated point is as long as this sample, so one reservation holds them all without
    // the array growing.
    points.reserve(one.size() * (Track::kMaxPoints + 1));
    const QDateTime t0 = QDateTime::fromString(QStringLiteral("2024-05-01T00:00:00Z"), Qt::ISODate);
    // Runs to kMaxPoints inclusive, one point more than allowed. Each point is a second later than
    // the last, so none drops out for its time and the limit is really reached.
    for (qsizetype i = 0; i <= Track::kMaxPoints; ++i)
        points += "<trkpt lat=\"35\" lon=\"139\"><time>" + t0.addSecs(i).toString(Qt::ISODate).toLatin1() +
                  "</time></trkpt>\n";
    const Read r = gpx(gpxOf(points));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("more than 500000 track points; split the track"));
}

TEST(NmeaReader, OneFixPerMomentFromRmcAndGga)
{
    // The first two sentences share 09:12:00 and must give one point. GGA carries no date, so the
    // first takes its date from the RMC after it and the last from those before. GSV holds no
    // position and is passed over without counting as a skip. The talker may be GP or GN.
    const QByteArray log = sentence("GPGGA,091200.00,3540.8600,N,13946.0200,E,1,08,0.9,12.0,M,39.0,M,,") +
                           sentence("GPRMC,091200.00,A,3540.8600,N,13946.0200,E,10.0,0.0,010524,,,A") +
                           sentence("GPGSV,3,1,11,01,02,03,04") +
                           sentence("GNRMC,091201.50,A,3540.8700,N,13946.0200,E,10.0,0.0,010524,,,A") +
                           sentence("GPGGA,091202.00,3540.8800,S,13946.0300,W,1,08,0.9,12.0,M,39.0,M,,");
    const Read r = nmea(log);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.track.points.size(), 3u) << r.track.summary().toStdString();
    EXPECT_EQ(r.track.points[0].timeMs, 1714554720000);
    // NMEA writes degrees and minutes together: 3540.8600 is 35 degrees and 40.86 minutes.
    EXPECT_NEAR(r.track.points[0].position.lat, 35 + 40.86 / 60, 1e-12);
    EXPECT_NEAR(r.track.points[0].position.lon, 139 + 46.02 / 60, 1e-12);
    EXPECT_EQ(r.track.points[1].timeMs, 1714554721500);
    EXPECT_EQ(r.track.points[2].timeMs, 1714554722000);
    // South and west make the values negative.
    EXPECT_NEAR(r.track.points[2].position.lat, -(35 + 40.88 / 60), 1e-12);
    EXPECT_NEAR(r.track.points[2].position.lon, -(139 + 46.03 / 60), 1e-12);
    EXPECT_EQ(r.track.skipped, 0);
}

TEST(NmeaReader, SkipsBadLinesWithACount)
{
    QByteArray rmc = sentence("GPRMC,091201.00,A,3540.8700,N,13946.0200,E,10.0,0.0,010524,,,A");
    // Changes the first latitude digit after the checksum was worked out, turning 3540 into 9540.
    rmc[20] = '9';   // the checksum no longer matches
    const QByteArray log = sentence("GPRMC,091200.00,A,3540.8600,N,13946.0200,E,10.0,0.0,010524,,,A") + rmc +
                           "garbage line\n" + QByteArray(5000, 'x') + "\n" +
                           sentence("GPRMC,091202.00,V,,,,,,,010524,,,N") +
                           sentence("GPRMC,091203.00,A,3540.8600,X,13946.0200,E,10.0,0.0,010524,,,A") +
                           sentence("GPRMC,091159.00,A,3540.8600,N,13946.0200,E,10.0,0.0,010524,,,A") +
                           sentence("GPRMC,091204.00,A,3540.8600,N,13946.0200,E,10.0,0.0,010524,,,A");
    const Read r = nmea(log);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.track.points.size(), 2u);
    // Six of the eight lines give no point but only five are counted, so a line can be passed over
    // without being a skip.
    EXPECT_EQ(r.track.skipped, 5) << r.track.summary().toStdString();
    EXPECT_EQ(r.track.skips[0], QStringLiteral("line 2: the checksum does not match"));
    // The 5000 characters make one skip in all, and the lines after them are still read.
    EXPECT_EQ(r.track.skips[2], QStringLiteral("line 4: a line longer than 256 characters"));
}

TEST(NmeaReader, MidnightWithoutADate)
{
    const QByteArray log = sentence("GPGGA,235959.00,3540.8600,N,13946.0200,E,1,08,0.9,12.0,M,39.0,M,,") +
                           sentence("GPGGA,000001.00,3540.8600,N,13946.0200,E,1,08,0.9,12.0,M,39.0,M,,") +
                           sentence("GPRMC,000002.00,A,3540.8600,N,13946.0200,E,10.0,0.0,020524,,,A");
    const Read r = nmea(log);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.track.points.size(), 3u);
    // The clock goes from 23:59:59 to 00:00:01. This must be taken as the next day, 2 s later, and
    // not as a time going back.
    EXPECT_EQ(r.track.points[1].timeMs - r.track.points[0].timeMs, 2000);
    // 00:00:02 UTC on 2 May 2024, the date the RMC sentence itself gives.
    EXPECT_EQ(r.track.points[2].timeMs, 1714608002000);
}

TEST(NmeaReader, RejectsALogWithoutFixes)
{
    // A sound log that merely holds no fix gets another message than one whose lines are unusable.
    EXPECT_EQ(nmea(sentence("GPGSV,3,1,11,01,02,03,04")).error, QStringLiteral("no $GPRMC or $GPGGA sentence with a fix"));
    // The line feeds split these eight bytes into two lines, hence the 2 skipped in the message.
    const Read r = nmea(QByteArray("\x89PNG\r\n\x1a\n", 8));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("no fix can be used (0 points, 2 skipped"))) << r.error.toStdString();
}

TEST(TrackFile, ByNameOrByContents)
{
    QTemporaryDir dir;
    // The .log name does not say GPX, so the reader has to recognise the format by the contents.
    const QString gpxPath = dir.filePath(QStringLiteral("ride.log"));
    ASSERT_TRUE(SafeFile::write(gpxPath, gpxOf("<trkpt lat=\"35\" lon=\"139\"><time>2024-05-01T00:00:00Z</time></trkpt>")));
    Track track;
    QString error;
    EXPECT_TRUE(TrackFile::read(gpxPath, track, &error)) << error.toStdString();
    const QString missing = dir.filePath(QStringLiteral("none.gpx"));
    EXPECT_FALSE(TrackFile::read(missing, track, &error));
    // Errors from TrackFile::read begin with the path, unlike those of the readers themselves.
    EXPECT_TRUE(error.startsWith(missing + QStringLiteral(": "))) << error.toStdString();
}
