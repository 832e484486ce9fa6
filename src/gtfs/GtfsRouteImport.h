#pragma once
// One trip of a feed as the simulator's route: the fare data records (stops in
// stop_sequence order, numbered tickets where boarding is allowed, column k = the
// fare from the stop issuing ticket k), the announcements, the readings and the stops'
// positions.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "core/FareTable.h"
#include "gtfs/GtfsModel.h"
#include "sound/TapeItem.h"

struct GtfsRouteImport {
    // The most bytes a stop name takes in a fare data record.
    static constexpr int kMaxNameBytes = 65535;

    std::vector<StopRecord> records;
    std::vector<TapeItem> announcements;
    std::vector<std::pair<QString, QString>> readings;  // stop name, kana reading
    std::vector<std::pair<double, double>> positions;   // latitude, longitude of each record; NaN when unknown
    QStringList warnings;   // fares without a rule, prices too large for a column, stops without a position
    QStringList renamed;    // texts changed for code page 932: "written" → "stored"
    QStringList cut;        // texts cut to what a record holds
    QString headsign;

    // The trip of the route with the most stops (in the direction, when 0 or 1), the
    // first such trip in file order; -1 with a message when the route has none.
    static int chooseTrip(const GtfsModel& model, const std::string& routeId, int direction, QString* error);

    // Builds everything for trip; false with a message (more stops than the fare table
    // holds, no stops, a stop stops.txt lacks).
    bool build(const GtfsModel& model, int trip, QString* error);
};

// <route>pos.csv: "stop,lat,lon", then the 1-based record number and the position of each record
// (empty fields where the feed gives none), UTF-8, LF.
QByteArray gtfsPositionsCsv(const std::vector<std::pair<double, double>>& positions);

// The distinct stop patterns of a route, for listing: a trip that shows each, in file order.
struct GtfsPattern {
    int trip = -1;   // the first trip with this pattern
    int trips = 0;   // how many trips share it
};
std::vector<GtfsPattern> gtfsPatterns(const GtfsModel& model, int route);
// The trip's headsign: trip_headsign, else the first stop's stop_headsign, else the last stop's name.
QString gtfsHeadsign(const GtfsModel& model, const GtfsTrip& trip);
// The greeting of a route's announcements: "このバスは、<destination>行きです。", a headsign that
// already ends in 行 or 行き not doubling it.
QString gtfsGreeting(const QString& headsign);
