// Arbitrary bytes as a whole GTFS feed in memory, then every route listed and the longest
// trip of each built as a route: the first byte chooses a zip archive (the rest is the
// archive) or a folder (the rest cut at NUL bytes into its files). The feed's limits are
// those of a user's import scaled down, so that the bounds themselves are reached.
#include "FuzzSupport.h"
#include "gtfs/GtfsImport.h"

namespace {

const char* const kFiles[] = {"agency.txt",          "stops.txt",      "routes.txt",      "trips.txt",
                              "stop_times.txt",      "fare_rules.txt", "translations.txt", "fare_attributes.txt"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const auto mode = in.take<std::uint8_t>();
    const QByteArray payload = in.rest();

    GtfsImport::Options options;
    options.limits.feedBytes = 8 * 1024 * 1024;
    options.limits.inflateFloor = 1024 * 1024;
    options.maxModelBytes = 16 * 1024 * 1024;
    options.forListing = (mode & 2) != 0;
    GtfsImport feed;
    QString error;
    bool ok = false;
    if (mode & 1) {
        ok = feed.openZip(payload, options, &error);
    } else {
        std::map<QString, QByteArray> files;
        const QList<QByteArray> parts = payload.split('\0');
        for (qsizetype i = 0; i < parts.size() && i < qsizetype(std::size(kFiles)); ++i)
            files[QString::fromLatin1(kFiles[i])] = parts[i];
        // The in-memory folder goes through the archive reader's sibling: a GtfsFeed of files.
        GtfsFeed plain;
        plain.setLimits(options.limits);
        plain.openFiles(files);
        GtfsModel model;
        GtfsModel::Options how;
        how.forListing = options.forListing;
        how.maxBytes = options.maxModelBytes;
        if (model.load(plain, &error, how)) {
            FD_FUZZ_CHECK(!model.routes.empty());
            FD_FUZZ_CHECK(plain.bytesRead() <= options.limits.feedBytes);
        }
        return 0;
    }
    FD_FUZZ_CHECK(ok || !error.isEmpty());
    if (!ok)
        return 0;
    const GtfsModel& model = feed.model();
    FD_FUZZ_CHECK(!model.routes.empty());
    for (const GtfsImport::RouteListing& listing : feed.listing()) {
        std::size_t trips = 0;
        for (const GtfsPattern& p : listing.patterns)
            trips += std::size_t(p.trips);
        FD_FUZZ_CHECK(trips == model.tripsOfRoute[std::size_t(listing.route)].size());
        if (options.forListing)
            continue;
        const int trip = feed.tripOfRoute(QString::fromStdString(model.routes[std::size_t(listing.route)].id), -1,
                                          &error);
        GtfsRouteImport route;
        if (trip < 0 || !feed.build(trip, &route, &error))
            continue;
        FD_FUZZ_CHECK(route.records.size() == route.positions.size());
        FD_FUZZ_CHECK(route.records.size() <= std::size_t(FareTable::kRows));
        FD_FUZZ_CHECK(route.announcements.size() == route.records.size());
        for (const StopRecord& r : route.records)
            FD_FUZZ_CHECK(r.Chimei.size() <= GtfsRouteImport::kMaxNameBytes);
    }
    return 0;
}
