// A large GTFS-JP feed (5,000 stops, 300 routes, 200,000 stop times, zipped):
// reading it and listing every route's stop patterns (target: at most 2 s), and
// importing one route (reading the feed included; target: at most 1 s).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "../tests/gtfs/GtfsFeedFixture.h"
#include "gtfs/GtfsFeed.h"
#include "gtfs/GtfsModel.h"
#include "gtfs/GtfsRouteImport.h"

namespace {

constexpr int kStops = 5000;
constexpr int kRoutes = 300;
constexpr int kTripsPerRoute = 20;
constexpr int kStopsPerTrip = 33;  // 300 × 20 × 33 = 198,000 stop times, plus 2,000 below
constexpr int kZones = 40;

GtfsFeedFixture largeFeed()
{
    GtfsFeedFixture f;
    QByteArray stops = "stop_id,stop_name,stop_lat,stop_lon,zone_id\r\n";
    QByteArray translations = "table_name,field_name,language,translation,record_id,record_sub_id,field_value\r\n";
    for (int s = 0; s < kStops; ++s) {
        const QByteArray id = "S" + QByteArray::number(s);
        stops += id + ",\"中央通り" + QByteArray::number(s) + "丁目\",35.0,139.0,Z" + QByteArray::number(s % kZones)
                 + "\r\n";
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
            const int n = kStopsPerTrip + (extra > 0 && t == 0 ? 7 : 0);
            if (t == 0)
                extra -= 7;
            for (int i = 0; i < n; ++i) {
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
            attributes += fid + "," + QByteArray::number(160 + 10 * std::abs(a - b)) + ",JPY,0,0\r\n";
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
    static LargeFeed f;
    return f;
}

void BM_ListEveryRoute(benchmark::State& state)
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

} // namespace

BENCHMARK_MAIN();
