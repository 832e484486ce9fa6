// fd-record --gps: a ride's fixes step the panel at the ride's own times, as the
// same steps written in a script would.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "../gps/RouteFixture.h"
#include "../tools/ToolRunner.h"
#include "MediaProbe.h"
#include "core/SafeFile.h"

namespace {

// Twelve stops due north, 400 m apart.
QByteArray positions()
{
    // One header and twelve rows make 13 lines, a number the last check of this test file counts
    // on. Nine decimals of a degree are about 0.1 mm, so rounding cannot move a stop.
    QByteArray csv = "stop,lat,lon\n";
    for (int k = 0; k < 12; ++k) {
        const GeoPoint p = route_fixture::at(k * 400.0, 0);
        csv += QByteArray::number(k + 1) + ',' + QByteArray::number(p.lat, 'f', 9) + ',' +
               QByteArray::number(p.lon, 'f', 9) + '\n';
    }
    return csv;
}

// At the first stop for 10 s, 100 m on at 10 s (stop 1 left), 3 km on at 15 s (a
// jump past stop 8), standing there to 18 s.
QByteArray ride()
{
    QByteArray gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
                     "<trk><trkseg>\n";
    // One fix per second, 19 in all. Stop 8 lies at 7 x 400 = 2800 m and stop 9 at 3200 m, so
    // standing at 3000 m means that stop 8 is passed and stop 9 comes next.
    for (int s = 0; s <= 18; ++s) {
        const double north = s < 10 ? 0 : s < 15 ? 100 : 3000;
        const GeoPoint p = route_fixture::at(north, 0);
        // The seconds are padded to two digits, as the time format requires: 5 becomes 05.
        gpx += "<trkpt lat=\"" + QByteArray::number(p.lat, 'f', 9) + "\" lon=\"" + QByteArray::number(p.lon, 'f', 9) +
               "\"><time>2024-05-01T09:12:" + QByteArray::number(s).rightJustified(2, '0') + "Z</time></trkpt>\n";
    }
    return gpx + "</trkseg></trk></gpx>\n";
}

} // namespace

TEST(FdRecordGps, TheRideStepsThePanelAtItsTimes)
{
    if (!toolBuilt(QStringLiteral("fd-record")))
        GTEST_SKIP() << "fd-record not built";
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(FD_SOURCE_DIR "/samples/data/1.hy3"), dir.filePath(QStringLiteral("1.hy3"))));
    ASSERT_TRUE(SafeFile::write(dir.filePath(QStringLiteral("1pos.csv")), positions()));
    ASSERT_TRUE(SafeFile::write(dir.filePath(QStringLiteral("ride.gpx")), ride()));
    // The same ride written by hand: leaving stop 1 at 10 s is a "next", and the jump at 15 s is a
    // "goto 9". It ends at 19 s, one second after the last fix, to match the length of the ride's
    // video.
    ASSERT_TRUE(SafeFile::write(dir.filePath(QStringLiteral("steps.txt")), "0 route 1\n10 next\n15 goto 9\n19 end\n"));
    const QStringList common{QStringLiteral("--data"), dir.path(), QStringLiteral("--fps"), QStringLiteral("2")};

    const QString byRide = dir.filePath(QStringLiteral("ride.png"));
    const ToolRun ridden = runTool(QStringLiteral("fd-record"), common + QStringList{QStringLiteral("--route"),
        QStringLiteral("1"), QStringLiteral("--gps"), dir.filePath(QStringLiteral("ride.gpx")), QStringLiteral("-o"), byRide});
    ASSERT_EQ(ridden.exit, 0) << ridden.err.toStdString();
    const QString byScript = dir.filePath(QStringLiteral("script.png"));
    const ToolRun scripted = runTool(QStringLiteral("fd-record"), common + QStringList{QStringLiteral("--script"),
        dir.filePath(QStringLiteral("steps.txt")), QStringLiteral("-o"), byScript});
    ASSERT_EQ(scripted.exit, 0) << scripted.err.toStdString();

    const Decoded a = decodeAll(byRide);
    const Decoded b = decodeAll(byScript);
    // 19 seconds at 2 frames a second. Both counts are asserted before the loop, which indexes the
    // two lists together.
    ASSERT_EQ(a.frames.size(), 38u);
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (std::size_t i = 0; i < a.frames.size(); ++i)
        EXPECT_TRUE(a.frames[i] == b.frames[i]) << "frame " << i << " (" << double(i) / 2 << " s)";
    // The steps show: stop 1, stop 2 from 10 s, stop 9 from 15 s.
    EXPECT_FALSE(a.frames[19] == a.frames[21]);
    // Frame 29 is at 14.5 s and frame 31 at 15.5 s, on either side of the jump. Without such
    // checks, two videos that both stood still would pass as equal.
    EXPECT_FALSE(a.frames[29] == a.frames[31]);

    // From 12 s into the ride: the jump comes at 3 s of the video.
    const QString later = dir.filePath(QStringLiteral("later.png"));
    const ToolRun started = runTool(QStringLiteral("fd-record"), common + QStringList{QStringLiteral("--route"),
        QStringLiteral("1"), QStringLiteral("--gps"), dir.filePath(QStringLiteral("ride.gpx")), QStringLiteral("--gps-start"),
        QStringLiteral("+12"), QStringLiteral("-o"), later});
    ASSERT_EQ(started.exit, 0) << started.err.toStdString();
    // Starting 12 s in leaves 19 - 12 = 7 seconds, which is 14 frames.
    EXPECT_EQ(decodeAll(later).frames.size(), 14u);

    // The stop positions are passed as if they were a ride. Their header and twelve rows hold no
    // usable fix, so the tool must fail with exit code 2 and count all 13 lines as skipped.
    const ToolRun bad = runTool(QStringLiteral("fd-record"), common + QStringList{QStringLiteral("--route"),
        QStringLiteral("1"), QStringLiteral("--gps"), dir.filePath(QStringLiteral("1pos.csv")), QStringLiteral("-o"),
        dir.filePath(QStringLiteral("bad.png"))});
    EXPECT_EQ(bad.exit, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("1pos.csv: no fix can be used (0 points, 13 skipped")))
        << bad.err.toStdString();
}
