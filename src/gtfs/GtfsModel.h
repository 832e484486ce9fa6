#pragma once
// The parts of a GTFS(-JP) feed that a route of the simulator needs: stops,
// routes, trips with their stop times in stop_sequence order, fares and the kana
// readings of stop names. Kept compact (a stop time is 24 bytes, zones and stop
// headsigns are numbered once), and bounded: a feed that would take more than
// Options::maxBytes is refused with the file and line where it got there.
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class GtfsFeed;
class GtfsCsvReader;

struct GtfsStop {
    std::string id;
    QString name;     // stop_name
    int zone = -1;    // zone_id as an index into GtfsModel::zones; -1 when none
    QString ttsName;  // tts_stop_name
    // stop_lat, stop_lon in decimal degrees; NaN when missing or not a position.
    double lat = std::numeric_limits<double>::quiet_NaN();
    double lon = std::numeric_limits<double>::quiet_NaN();
};

struct GtfsRoute {
    std::string id;
    std::string agencyId;
    QString shortName;
    QString longName;
};

struct GtfsStopTime {
    std::int64_t sequence = 0;
    int stop = -1;        // index into stops; below 0 a stop stops.txt lacks (GtfsModel::stopId tells which)
    int headsign = -1;    // stop_headsign as an index into GtfsModel::stopHeadsigns; -1 when none
    bool boarding = true; // pickup_type is not 1
};

struct GtfsTrip {
    std::string id;
    std::string routeId;
    int route = -1;     // index into routes; -1: routes.txt has no such route
    int direction = -1; // direction_id, -1 when not given
    QString headsign;   // trip_headsign
    std::vector<GtfsStopTime> stopTimes; // sorted by sequence
};

struct GtfsFareRule {
    static constexpr int kAny = -1;          // route_id, origin_id, destination_id or contains_id empty
    static constexpr int kUnknownRoute = -2; // a route_id routes.txt does not have
    int fare = -1;                // index into farePrices
    int route = kAny;             // index into routes
    int origin = kAny, destination = kAny, contains = kAny;  // indices into zones
};

class GtfsModel {
public:
    static constexpr std::size_t kMaxBytes = 224u * 1024 * 1024;

    struct Options {
        // Listing needs neither fares nor readings: their files are only looked at, and what is
        // wrong with them is a warning.
        bool forListing = false;
        std::size_t maxBytes = kMaxBytes;
    };

    // Reads the feed. False, with a message naming the file (and column or line), when a
    // required file or column is missing, a value cannot be read, the feed has no routes or is
    // too large. Required: stops.txt, routes.txt, trips.txt, stop_times.txt; the others may
    // be missing or empty. What was read but is worth knowing goes to warnings.
    bool load(GtfsFeed& feed, QString* error, const Options& options);
    bool load(GtfsFeed& feed, QString* error) { return load(feed, error, Options{}); }

    QStringList warnings;
    std::vector<GtfsStop> stops;
    std::vector<GtfsRoute> routes;
    std::vector<GtfsTrip> trips; // in file order
    std::vector<std::vector<int>> tripsOfRoute;  // by route index, in file order
    std::vector<std::int64_t> farePrices;  // fare_attributes, price in yen
    std::vector<QString> fareIds;
    std::vector<GtfsFareRule> fareRules;
    std::vector<std::string> zones;        // zone ids by index
    std::vector<QString> stopHeadsigns;

    int routeIndex(const std::string& id) const;
    int tripIndex(const std::string& id) const;
    int zoneIndex(std::string_view id) const;
    QString agencyName(const std::string& agencyId) const;
    // The stop_id a stop time names, and the stop's name (its id when stops.txt lacks it).
    std::string stopId(const GtfsStopTime& st) const;
    QString stopName(const GtfsStopTime& st) const;
    QString headsign(const GtfsStopTime& st) const;
    QString zoneName(int zone) const;

    // The stop's kana reading: its ja-Hrkt translation (by stop_id, else by its name),
    // else tts_stop_name; nothing when the feed gives none.
    std::optional<QString> reading(const GtfsStop& stop) const;

private:
    bool loadAgencies(GtfsFeed& feed, QString* error);
    bool loadStops(GtfsFeed& feed, QString* error);
    bool loadRoutes(GtfsFeed& feed, QString* error);
    bool loadTrips(GtfsFeed& feed, QString* error);
    bool loadStopTimes(GtfsFeed& feed, QString* error);
    bool loadFares(GtfsFeed& feed, QString* error);
    bool loadTranslations(GtfsFeed& feed, QString* error);
    // A file the feed must have, read as GtfsFeed::readTable does.
    bool readRequired(GtfsFeed& feed, const QString& file, const std::function<bool(const GtfsCsvReader&)>& begin,
                      const std::function<bool(const GtfsCsvReader&)>& row, QString* error);
    // GtfsFeed::readTable, what the rows hold counted from where the file starts.
    bool readTable(GtfsFeed& feed, const QString& file, const std::function<bool(const GtfsCsvReader&)>& begin,
                   const std::function<bool(const GtfsCsvReader&)>& row, QString* error);
    bool lookAt(GtfsFeed& feed, const QString& file, std::initializer_list<const char*> columns);
    bool hold(std::size_t bytes, const QString& file, int line, QString* error);
    int internZone(std::string_view id);

    Options options_;
    std::size_t held_ = 0;
    std::unordered_map<std::string, int> stopIndex_, routeIndex_, tripIndex_, zoneIndex_;
    std::unordered_map<std::string, int> unknownStops_;
    std::vector<std::string> unknownStopIds_;
    std::unordered_map<std::string, QString> agencyNames_;
    QString soleAgencyName_;
    std::unordered_map<std::string, QString> readingByStopId_;
    QHash<QString, QString> readingByText_;
};
