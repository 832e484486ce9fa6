#pragma once
// The parts of a GTFS(-JP) feed that a route of the simulator needs: stops,
// routes, trips with their stop times in stop_sequence order, fares and the kana
// readings of stop names.
#include <QHash>
#include <QString>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class GtfsFeed;

struct GtfsStop {
    std::string id;
    QString name;     // stop_name
    std::string zone; // zone_id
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
    int stop = -1;        // index into stops; -1: stops.txt has no such stop
    bool boarding = true; // pickup_type is not 1
    std::string stopId;   // as written, for messages
    QString headsign;     // stop_headsign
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
    int fare = -1; // index into fare prices
    std::string routeId, originId, destinationId;
};

class GtfsModel {
public:
    // Reads the feed. False, with a message naming the file (and column or line), when a
    // required file or column is missing or a value cannot be read. Required: stops.txt,
    // routes.txt, trips.txt, stop_times.txt; the others may be missing or empty.
    bool load(const GtfsFeed& feed, QString* error);

    std::vector<GtfsStop> stops;
    std::vector<GtfsRoute> routes;
    std::vector<GtfsTrip> trips; // in file order
    std::vector<std::vector<int>> tripsOfRoute;  // by route index, in file order
    std::vector<std::int64_t> farePrices;  // fare_attributes, price in yen
    std::vector<QString> fareIds;
    std::vector<GtfsFareRule> fareRules;

    int routeIndex(const std::string& id) const;
    int tripIndex(const std::string& id) const;
    QString agencyName(const std::string& agencyId) const;

    // The stop's kana reading: its ja-Hrkt translation (by stop_id, else by its name),
    // else tts_stop_name; nothing when the feed gives none.
    std::optional<QString> reading(const GtfsStop& stop) const;

private:
    bool loadAgencies(const GtfsFeed& feed, QString* error);
    bool loadStops(const GtfsFeed& feed, QString* error);
    bool loadRoutes(const GtfsFeed& feed, QString* error);
    bool loadTrips(const GtfsFeed& feed, QString* error);
    bool loadStopTimes(const GtfsFeed& feed, QString* error);
    bool loadFares(const GtfsFeed& feed, QString* error);
    bool loadTranslations(const GtfsFeed& feed, QString* error);

    std::unordered_map<std::string, int> stopIndex_, routeIndex_, tripIndex_;
    std::unordered_map<std::string, QString> agencyNames_;
    QString soleAgencyName_;
    std::unordered_map<std::string, QString> readingByStopId_;
    QHash<QString, QString> readingByText_;
};
