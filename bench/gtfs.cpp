// A large GTFS-JP feed (5,000 stops, 300 routes, 200,000 stop times, zipped):
// reading it and listing every route's stop patterns (target: at most 2 s), and
// importing one route (reading the feed included; target: at most 1 s).
//
// Then, each in a child process whose peak memory (maxrss) is reported:
// - a feed of 2 million stop times listed (targets: at most 1.5 s and 250 MB);
// - an agency-wide zone table of 509,796 fare rules, one route imported (target: 1 s);
// - zip bombs: stops.txt and stop_times.txt unpacking to about 450 MB, one stop name of
//   500 MB (targets: refused, at most 5 s and 300 MB each).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../tests/gtfs/GtfsFeedFixture.h"
#include "gtfs/GtfsFeed.h"
#include "gtfs/GtfsModel.h"
#include "gtfs/GtfsImport.h"
#include "gtfs/GtfsRouteImport.h"

namespace {

constexpr int kStops = 5000;
constexpr int kRoutes = 300;
constexpr int kTripsPerRoute = 20;
constexpr int kStopsPerTrip = 33;  // 300 × 20 × 33 = 198,000 stop times, plus 2,000 below
// Every ordered pair of zones gets a fare of its own in largeFeed: 40 × 40 = 1,600 fares and as
// many rules.
constexpr int kZones = 40;

// Builds the CSV tables as text in memory. Ids are made from the loop counters alone, so rows in
// different tables refer to each other without a lookup, and every run gets the same feed.
GtfsFeedFixture largeFeed()
{
    GtfsFeedFixture f;
    QByteArray stops = "stop_id,stop_name,stop_lat,stop_lon,zone_id\r\n";
    QByteArray translations = "table_name,field_name,language,translation,record_id,record_sub_id,field_value\r\n";
    for (int s = 0; s < kStops; ++s) {
        const QByteArray id = "S" + QByteArray::number(s);
        stops += id + ",\"中央通り" + QByteArray::number(s) + "丁目\",35.0,139.0,Z" + QByteArray::number(s % kZones)
                 + "\r\n";
        // The reading is tied to its stop by record_id, so record_sub_id and field_value stay
        // empty.
        translations += "stops,stop_name,ja-Hrkt,ちゅうおうどおり" + QByteArray::number(s) + "ちょうめ," + id + ",,\r\n";
    }
    QByteArray routes = "route_id,agency_id,route_short_name,route_long_name,route_type\r\n";
    QByteArray trips = "route_id,service_id,trip_id,direction_id,trip_headsign\r\n";
    QByteArray times = "trip_id,arrival_time,departure_time,stop_id,stop_sequence,pickup_type,drop_off_type\r\n";
    int extra = 2000;
    for (int r = 0; r < kRoutes; ++r) {
        const QByteArray rid = "R" + QByteArray::number(r);
        routes += rid + ",A," + QByteArray::number(r) + ",系統" + QByteArray::number(r) + ",3\r\n";
        for (int t = 0; t < kTripsPerRoute; ++t) {
            const QByteArray tid = rid + "_" + QByteArray::number(t);
            trips += rid + ",W," + tid + "," + QByteArray::number(t % 2) + ",終点" + QByteArray::number(r) + "\r\n";
            // The first trip of a route gets 40 stops instead of 33 while extra lasts. It drops by
            // 7 per route, from 2,000 to 5 after 285 routes, so the 286th still gets its 7: 2,002
            // added, 200,002 stop times in all.
            const int n = kStopsPerTrip + (extra > 0 && t == 0 ? 7 : 0);
            if (t == 0)
                extra -= 7;
            for (int i = 0; i < n; ++i) {
                // Odd trips run the same stops backwards, which gives a route more than one stop
                // pattern. For route 1, trip 1 starts at i = 0 with stop 17 + 32 * 13 = 433, where
                // the 33-stop trip 2 ends.
                const int stop = (r * 17 + (t % 2 ? n - 1 - i : i) * 13) % kStops;
                times += tid + ",08:00:00,08:00:00,S" + QByteArray::number(stop) + "," + QByteArray::number(i + 1)
                         + ",0,0\r\n";
            }
        }
    }
    QByteArray attributes = "fare_id,price,currency_type,payment_method,transfers\r\n";
    QByteArray rules = "fare_id,route_id,origin_id,destination_id\r\n";
    for (int a = 0; a < kZones; ++a) {
        for (int b = 0; b < kZones; ++b) {
            const QByteArray fid = "F" + QByteArray::number(a) + "_" + QByteArray::number(b);
            // The price depends on the distance between the zone numbers: F0_3 costs 160 + 10 * 3
            // = 190, and the dearest, 39 zones apart, 550.
            attributes += fid + "," + QByteArray::number(160 + 10 * std::abs(a - b)) + ",JPY,0,0\r\n";
            // route_id is left empty, so a rule holds for every route.
            rules += fid + ",,Z" + QByteArray::number(a) + ",Z" + QByteArray::number(b) + "\r\n";
        }
    }
    f.files[QStringLiteral("agency.txt")] = "agency_id,agency_name\r\nA,市営バス\r\n";
    f.files[QStringLiteral("stops.txt")] = stops;
    f.files[QStringLiteral("routes.txt")] = routes;
    f.files[QStringLiteral("trips.txt")] = trips;
    f.files[QStringLiteral("stop_times.txt")] = times;
    f.files[QStringLiteral("fare_attributes.txt")] = attributes;
    f.files[QStringLiteral("fare_rules.txt")] = rules;
    f.files[QStringLiteral("translations.txt")] = translations;
    return f;
}

// Owns the folder along with the zip in it: the file lasts as long as this object, because
// QTemporaryDir removes its folder when destroyed.
struct LargeFeed {
    QTemporaryDir dir;
    QString zip;
    LargeFeed()
    {
        zip = dir.filePath(QStringLiteral("feed.zip"));
        largeFeed().writeZip(zip);
    }
};

LargeFeed& feed()
{
    // Generated on the first call and kept until the process ends, so both benchmarks on the large
    // feed share one zip.
    static LargeFeed f;
    return f;
}

void BM_ListEveryRoute(benchmark::State& state)
{
    feed();  // made once, outside the timing
    for (auto _ : state) {
        // Feed and model are new in each pass, so nothing loaded earlier shortens a later one.
        GtfsFeed zip;
        GtfsModel model;
        QString error;
        if (!zip.open(feed().zip, &error) || !model.load(zip, &error)) {
            // SkipWithError only marks the run as failed; the return is what leaves the function.
            state.SkipWithError(qPrintable(error));
            return;
        }
        // The sum is handed to DoNotOptimize so that the pattern lists have a use and their work
        // stays in the measurement.
        std::size_t patterns = 0;
        for (std::size_t r = 0; r < model.routes.size(); ++r)
            patterns += gtfsPatterns(model, int(r)).size();
        benchmark::DoNotOptimize(patterns);
    }
}
BENCHMARK(BM_ListEveryRoute)->Unit(benchmark::kMillisecond);

void BM_ImportOneRoute(benchmark::State& state)
{
    feed();  // made once, outside the timing
    for (auto _ : state) {
        GtfsFeed zip;
        GtfsModel model;
        QString error;
        if (!zip.open(feed().zip, &error) || !model.load(zip, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        // R150 is one of the generated routes R0 to R299. A negative trip means that none was
        // chosen, and it must be tested before build gets it as an index.
        const int trip = GtfsRouteImport::chooseTrip(model, "R150", 0, &error);
        GtfsRouteImport route;
        if (trip < 0 || !route.build(model, trip, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        benchmark::DoNotOptimize(route.records.data());
    }
}
BENCHMARK(BM_ImportOneRoute)->Unit(benchmark::kMillisecond);

// What a child process did: its exit status, peak memory and time.
struct ChildRun {
    // Stays -1 when the fork or the wait fails, and is also set to -1 when a signal ended the
    // child; report turns a negative status into an error.
    int status = -1;
    double peakMb = 0;
    double seconds = 0;
};

// Runs work in a child (0: done, 1: refused) so that its peak memory is its own, not the generator's.
template <typename Work>
ChildRun inChild(Work work)
{
    QElapsedTimer clock;
    // Started before the fork, so the time covers creating the child, its work and its exit.
    clock.start();
    const pid_t pid = fork();
    if (pid == 0)
        _exit(work());
    ChildRun run;
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child. getrusage for all children would report the largest
    // peak so far, so a big run would hide the smaller ones after it.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Linux gives ru_maxrss in kilobytes: 256,000 becomes 250 MB.
    run.peakMb = double(usage.ru_maxrss) / 1024.0;
    return run;
}

// Has to run once in every pass: with UseManualTime the library takes the time of a pass from
// SetIterationTime alone.
void report(benchmark::State& state, const ChildRun& run)
{
    state.SetIterationTime(run.seconds);
    state.counters["peak_MB"] = run.peakMb;
    // Only status 1 counts as a refusal, so a child that was killed or that accepted the feed
    // shows 0.
    state.counters["refused"] = run.status == 1 ? 1 : 0;
    if (run.status < 0)
        state.SkipWithError("the child process did not finish");
}

// Opens the feed as fd-data import-gtfs does; for an import, builds the route's longest trip.
int importInChild(const QString& zip, bool listing, const char* route)
{
    GtfsImport::Options options;
    // Must be set before open, which receives the options.
    options.forListing = listing;
    GtfsImport feed;
    QString error;
    if (!feed.open(zip, options, &error))
        return 1;
    // A listing returns before route is looked at, so its caller may pass nullptr.
    if (listing) {
        std::size_t patterns = 0;
        for (const GtfsImport::RouteListing& l : feed.listing())
            patterns += l.patterns.size();
        // 2 tells a feed that opened but listed no pattern from one that was refused.
        return patterns > 0 ? 0 : 2;
    }
    const int trip = feed.tripOfRoute(QString::fromLatin1(route), -1, &error);
    GtfsRouteImport built;
    return trip >= 0 && feed.build(trip, &built, &error) ? 0 : 1;
}

// Writes the zip only when no file of that name exists, because the library may call a benchmark
// function more than once. The contents are not compared, so each different feed needs a name of
// its own.
QString writeFeed(QTemporaryDir& dir, const QString& name, const GtfsFeedFixture& f)
{
    const QString zip = dir.filePath(name);
    if (!QFile::exists(zip))
        f.writeZip(zip);
    return zip;
}

QTemporaryDir& scratch()
{
    // Lives until the parent process exits normally, then takes the zips with it; no run finds
    // files of an earlier one.
    static QTemporaryDir dir;
    return dir;
}

// 200 routes of 100 trips of 100 stops: 2,000,000 stop times.
QString twoMillionStopTimes()
{
    GtfsFeedFixture f;
    QByteArray stops = "stop_id,stop_name,stop_lat,stop_lon,zone_id\r\n";
    for (int s = 0; s < kStops; ++s)
        stops += "S" + QByteArray::number(s) + ",停留所" + QByteArray::number(s) + ",35.0,139.0,Z1\r\n";
    QByteArray routes = "route_id,agency_id,route_short_name,route_long_name,route_type\r\n";
    QByteArray trips = "route_id,service_id,trip_id,direction_id,trip_headsign\r\n";
    QByteArray times = "trip_id,arrival_time,departure_time,stop_id,stop_sequence,pickup_type,drop_off_type\r\n";
    // A row takes at most 41 bytes, so 2 million rows need at most 82 MB and the array never has
    // to grow and be copied.
    times.reserve(100'000'000);
    for (int r = 0; r < 200; ++r) {
        const QByteArray rid = "R" + QByteArray::number(r);
        routes += rid + ",A," + QByteArray::number(r) + ",系統" + QByteArray::number(r) + ",3\r\n";
        for (int t = 0; t < 100; ++t) {
            const QByteArray tid = rid + "_" + QByteArray::number(t);
            trips += rid + ",W," + tid + "," + QByteArray::number(t % 2) + ",終点\r\n";
            // The stop depends on the route and the position but not on the trip, so all 100 trips
            // of a route share one stop order, while their direction_id alternates.
            for (int i = 0; i < 100; ++i)
                times += tid + ",08:" + QByteArray::number(10 + i % 50) + ":00,08:" + QByteArray::number(10 + i % 50)
                         + ":00,S" + QByteArray::number((r * 31 + i * 7) % kStops) + "," + QByteArray::number(i + 1)
                         + ",0,0\r\n";
        }
    }
    f.files[QStringLiteral("agency.txt")] = "agency_id,agency_name\r\nA,市営バス\r\n";
    f.files[QStringLiteral("stops.txt")] = stops;
    f.files[QStringLiteral("routes.txt")] = routes;
    f.files[QStringLiteral("trips.txt")] = trips;
    f.files[QStringLiteral("stop_times.txt")] = times;
    return writeFeed(scratch(), QStringLiteral("2m.zip"), f);
}

// One route through 714 zones, each stop in a zone of its own, priced by a table of every pair of
// zones (714 × 714 = 509,796 rules) of a few dozen fares.
QString zoneTable()
{
    constexpr int kTableZones = 714;
    GtfsFeedFixture f;
    QByteArray stops = "stop_id,stop_name,zone_id\r\n";
    for (int z = 0; z < kTableZones; ++z)
        stops += "S" + QByteArray::number(z) + ",停留所" + QByteArray::number(z) + ",Z" + QByteArray::number(z) + "\r\n";
    QByteArray times = "trip_id,stop_id,stop_sequence\r\n";
    // The trip takes every second stop, S0 to S598, so its 300 stops lie in 300 of the 714 zones
    // and most rules concern zones it never touches.
    for (int i = 0; i < 300; ++i)
        times += "T1,S" + QByteArray::number(i * 2) + "," + QByteArray::number(i + 1) + "\r\n";
    QByteArray attributes = "fare_id,price,currency_type,payment_method,transfers\r\n";
    // 72 fares match the rules below: the largest zone distance is 713, and 713 / 10 gives 71, so
    // the fares used are F0 to F71, priced 160 to 870.
    for (int p = 0; p < 72; ++p)
        attributes += "F" + QByteArray::number(p) + "," + QByteArray::number(160 + 10 * p) + ",JPY,0,0\r\n";
    QByteArray rules = "fare_id,route_id,origin_id,destination_id\r\n";
    // A rule takes at most 16 bytes, about 8.2 MB for the whole table, so the reserved space is
    // enough.
    rules.reserve(12'000'000);
    for (int a = 0; a < kTableZones; ++a) {
        for (int b = 0; b < kTableZones; ++b)
            rules += "F" + QByteArray::number(std::abs(a - b) / 10) + ",,Z" + QByteArray::number(a) + ",Z"
                     + QByteArray::number(b) + "\r\n";
    }
    f.files[QStringLiteral("stops.txt")] = stops;
    f.files[QStringLiteral("routes.txt")] = "route_id,route_type\r\nR1,3\r\n";
    f.files[QStringLiteral("trips.txt")] = "route_id,service_id,trip_id\r\nR1,W,T1\r\n";
    f.files[QStringLiteral("stop_times.txt")] = times;
    f.files[QStringLiteral("fare_attributes.txt")] = attributes;
    f.files[QStringLiteral("fare_rules.txt")] = rules;
    return writeFeed(scratch(), QStringLiteral("zones.zip"), f);
}

// The sample feed with one file replaced by `bytes` repeated until about `total` bytes.
QString bomb(const QString& name, const QString& file, const QByteArray& head, const QByteArray& row, qint64 total)
{
    GtfsFeedFixture f = GtfsFeedFixture::sample();
    QByteArray bytes = head;
    // The loop stops at the first size that reaches total and so passes it by less than one row;
    // the extra row.size() leaves room for that. row must not be empty, or the loop would never
    // end.
    bytes.reserve(total + row.size());
    while (bytes.size() < total)
        bytes += row;
    f.files[file] = bytes;
    return writeFeed(scratch(), name, f);
}

void BM_ListTwoMillionStopTimes(benchmark::State& state)
{
    // Generated here in the parent, before the loop, so neither the child's time nor its work
    // includes making the feed.
    const QString zip = twoMillionStopTimes();
    for (auto _ : state)
        report(state, inChild([&] { return importInChild(zip, true, nullptr); }));
}
// The parent only waits, so its own CPU time says nothing about the cost; the manual time is the
// one measured in inChild. Iterations(1) stops the library from repeating such a long run to
// gather time.
BENCHMARK(BM_ListTwoMillionStopTimes)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ImportThroughAZoneTableOf509796Rules(benchmark::State& state)
{
    const QString zip = zoneTable();
    for (auto _ : state)
        report(state, inChild([&] { return importInChild(zip, false, "R1"); }));
}
BENCHMARK(BM_ImportThroughAZoneTableOf509796Rules)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RefuseBomb(benchmark::State& state)
{
    QString zip;
    // DenseRange(0, 2) below runs this once for each of the three cases; the default is case 2.
    switch (state.range(0)) {
    case 0:
        state.SetLabel("stops.txt of 450 MB");
        zip = bomb(QStringLiteral("bomb-stops.zip"), QStringLiteral("stops.txt"), "stop_id,stop_name,zone_id\n",
                   "S1,駅前,Z1\n", 450LL << 20);
        break;
    case 1:
        state.SetLabel("stop_times.txt of 500 MB");
        zip = bomb(QStringLiteral("bomb-times.zip"), QStringLiteral("stop_times.txt"),
                   "trip_id,stop_id,stop_sequence\n", "T1,S1,1\n", 500LL << 20);
        break;
    default:
        state.SetLabel("a stop name of 500 MB");
        // The head ends inside the first stop's name and the repeated character brings no comma or
        // line end, so the whole rest of the file is a single field.
        zip = bomb(QStringLiteral("bomb-name.zip"), QStringLiteral("stops.txt"), "stop_id,stop_name\nS1,", "駅", 500LL << 20);
        break;
    }
    // A refusal is the expected result here and is no error: the child returns 1 and the run shows
    // refused = 1 with its time and peak memory.
    for (auto _ : state)
        report(state, inChild([&] { return importInChild(zip, false, "R1"); }));
}
BENCHMARK(BM_RefuseBomb)->DenseRange(0, 2)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
