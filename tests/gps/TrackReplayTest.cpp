/*
 * Plays short tracks on a virtual clock and checks when each point is sent as a fix. The helpers
 * build a track from millisecond offsets and record every fix with its clock time and its track
 * time, so both can be compared as pairs without real waiting. The last test covers the text forms
 * in which a start within the track can be given.
 */
#include <gtest/gtest.h>

#include "RouteFixture.h"
#include "gps/TrackReplay.h"
#include "record/VirtualClock.h"

namespace {

// Points every `step` ms from 2024-05-01T09:12:00Z.
Track track(std::initializer_list<qint64> offsets)
{
    Track t;
    // The place moves 10 m north for each second of track time.
    for (qint64 ms : offsets)
        t.points.push_back({1714554720000 + ms, route_fixture::at(double(ms) / 100, 0)});
    return t;
}

struct Played {
    std::vector<std::pair<qint64, qint64>> fixes;   // clock ms, track ms from the first point
    bool finished = false;
};

Played play(const Track& t, double rate, qint64 startMs, qint64 untilMs = 1000000)
{
    VirtualClock clock;
    TrackReplay replay(t, QStringLiteral("ride.gpx"), rate, startMs, clock);
    Played p;
    // Connected before start(), so that a fix due at clock time 0 cannot be missed.
    QObject::connect(&replay, &PositionSource::fix, [&](GeoPoint, qint64 ms) {
        p.fixes.emplace_back(clock.nowMs(), ms - t.points.front().timeMs);
    });
    QObject::connect(&replay, &PositionSource::finished, [&] { p.finished = true; });
    replay.start();
    clock.advanceTo(untilMs);
    return p;
}

} // namespace

TEST(TrackReplay, AtTheTracksOwnPaceTimesTheRate)
{
    const Track t = track({0, 1000, 2000, 3500, 10000});
    EXPECT_EQ(play(t, 1, 0).fixes, (std::vector<std::pair<qint64, qint64>>{
                                       {0, 0}, {1000, 1000}, {2000, 2000}, {3500, 3500}, {10000, 10000}}));
    // At rate 20 the point at 3500 ms is due after 175 ms.
    EXPECT_EQ(play(t, 20, 0).fixes, (std::vector<std::pair<qint64, qint64>>{
                                        {0, 0}, {50, 1000}, {100, 2000}, {175, 3500}, {500, 10000}}));
    // Due times are rounded from the start, never added up.
    const Track many = track({0, 1000, 2000, 3000, 4000, 5000, 6000});
    // 6000 ms at rate 3 is due at exactly 2000 ms. Adding up six steps rounded to 333 ms would
    // give 1998.
    EXPECT_EQ(play(many, 3, 0).fixes.back(), (std::pair<qint64, qint64>{2000, 6000}));
    EXPECT_TRUE(play(t, 1, 0).finished);
    // The clock stops 1 ms before the last point is due, so the replay is not finished.
    EXPECT_FALSE(play(t, 1, 0, 9999).finished);
}

TEST(TrackReplay, FromAMomentInTheTrack)
{
    const Track t = track({0, 1000, 2000, 3500, 10000});
    // The place at the start is the last point before it.
    EXPECT_EQ(play(t, 1, 2500).fixes,
              (std::vector<std::pair<qint64, qint64>>{{0, 2000}, {1000, 3500}, {7500, 10000}}));
    // Waiting times count from the start moment and are then divided by the rate: (3500 - 2000) /
    // 2 = 750.
    EXPECT_EQ(play(t, 2, 2000).fixes,
              (std::vector<std::pair<qint64, qint64>>{{0, 2000}, {750, 3500}, {4000, 10000}}));
}

TEST(TrackReplay, StartAsAnOffsetATimeOfDayOrAMoment)
{
    const Track t = track({0, 3600000});   // 09:12:00 to 10:12:00 UTC
    // A bare or signed number is an offset in seconds, as are the +m:ss and +h:mm:ss forms. A time
    // without a sign is a time of day: 09:42 is 30 minutes after 09:12. The track's end, +1:00:00,
    // is still allowed.
    const struct {
        const char* text;
        qint64 ms;
    } good[] = {
        {"", 0}, {"90", 90000}, {"+90", 90000}, {"+90.5", 90500}, {"120s", 120000}, {"+1:30", 90000},
        {"+0:01:30", 90000}, {"+1:00:00", 3600000}, {"09:13:00", 60000}, {"09:42", 1800000},
        {"2024-05-01T09:12:30Z", 30000}, {"2024-05-01T18:13:00+09:00", 60000},
    };
    for (const auto& g : good) {
        qint64 ms = -1;
        QString error;
        EXPECT_TRUE(TrackReplay::parseStart(QString::fromUtf8(g.text), t, &ms, &error)) << g.text << error.toStdString();
        EXPECT_EQ(ms, g.ms) << g.text;
    }
    // The first two are well formed but lie after the end and before the start of the track. The
    // others are not valid offsets or times, such as 75 seconds or hour 25.
    const char* bad[] = {"+2:00:00", "08:00:00", "soon", "-5", "+1:75", "25:00:00"};
    for (const char* b : bad) {
        qint64 ms = -1;
        QString error;
        EXPECT_FALSE(TrackReplay::parseStart(QString::fromUtf8(b), t, &ms, &error)) << b;
        EXPECT_TRUE(error.startsWith(QStringLiteral("--gps-start \"%1\": ").arg(QString::fromUtf8(b)))) << error.toStdString();
    }
}
