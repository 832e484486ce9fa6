/*
 * Reads the tables of a GTFS feed into vectors linked by index, and answers lookups on them.
 * load() runs the loaders in the order their links need: trips look up routes, stop times look up
 * trips and stops, and fare rules look up fares, routes and zones. Each loader gives the feed a
 * header callback, which finds the columns and clears what the table fills, and a row callback,
 * which adds one record. hold() charges most of these records to one shared memory budget. A
 * negative index marks a link that leads nowhere, and a loader that fails sets the error and ends
 * the load.
 */
#include "gtfs/GtfsModel.h"

#include <QCoreApplication>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "gtfs/GtfsCsv.h"
#include "gtfs/GtfsFeed.h"

namespace {

// The columns of a table by name; false with a message naming the first one missing.
bool columns(const GtfsCsvReader& csv, const QString& file, std::initializer_list<const char*> names, int* out,
             QString* error)
{
    // out must have room for as many ints as there are names; they are filled in the order of the
    // names. On a missing column the slots after it stay unset, so the caller must not use them.
    for (const char* name : names) {
        *out = csv.column(name);
        if (*out < 0) {
            *error = QCoreApplication::translate("Gtfs", "%1: the column %2 is missing").arg(file, QString::fromLatin1(name));
            return false;
        }
        ++out;
    }
    return true;
}

// Cuts the spaces at both ends and then one leading plus sign, which std::from_chars does not
// accept: " +12 " becomes "12". Tabs stay, and so does a space after the sign, so "+ 5" fails to
// parse later. The result is a view into the caller's text, not a copy.
std::string_view spacesTrimmed(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    return s;
}

// Accepts a text only if all of it is one whole number that fits in 64 bits: "12" gives 12, while
// "", "12a", "1.0" and a number too large give nullopt.
std::optional<std::int64_t> integer(std::string_view s)
{
    s = spacesTrimmed(s);
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars reports success when it stops at the first character that does not fit, so
    // without the test of end "12a" would pass as 12.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        return std::nullopt;
    return v;
}

// A price such as "210" or "210.0"; yen are whole.
std::optional<std::int64_t> price(std::string_view s)
{
    // "210" is done here without going through floating point. "210.0" leaves ".0" unread, so
    // integer() refuses it and the decimal parse below takes over.
    if (auto v = integer(s))
        return v;
    s = spacesTrimmed(s);
    double d = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::fixed);
    // The fixed format leaves an exponent unread, so "1e3" fails the test of end. from_chars can
    // still read "inf" and "nan", which isfinite() refuses, and the cap of 1e12 keeps llround()
    // well within 64 bits.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(d) || d < 0 || d > 1e12)
        return std::nullopt;
    // Halves round away from zero, so "210.5" becomes 211.
    return std::int64_t(std::llround(d));
}

// A latitude or longitude in decimal degrees, within ±limit.
std::optional<double> degrees(std::string_view s, double limit)
{
    s = spacesTrimmed(s);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    // The limit itself is allowed: with 90, "90" passes and "90.1" does not. A NaN compares false
    // with the limit, so it needs the isfinite() test to be refused.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v) || std::abs(v) > limit)
        return std::nullopt;
    return v;
}

// The length is tested first, so exactly 7 bytes are read from a view that has no terminator. Case
// does not matter: "ja-hrkt" matches, "ja" does not.
bool isKanaLanguage(std::string_view lang)
{
    return lang.size() == 7 && QString::fromLatin1(lang.data(), 7).compare(QLatin1String("ja-Hrkt"), Qt::CaseInsensitive) == 0;
}

// What a text costs in memory beyond its object.
std::size_t heap(const std::string& s)
{
    // A string of up to 15 characters is counted as stored inside its own object and costs nothing
    // extra; a longer one costs its capacity plus the terminator.
    return s.size() > 15 ? s.capacity() + 1 : 0;
}

// Two bytes for each UTF-16 unit plus a flat 32 for the allocation: 10 characters count as 52
// bytes, an empty text as none.
std::size_t heap(const QString& s)
{
    return s.isEmpty() ? 0 : std::size_t(s.size()) * 2 + 32;
}

// A flat estimate in bytes for one entry of a hash table, charged on top of the texts it holds.
constexpr std::size_t kHashEntry = 48;

} // namespace

// Adds to the running total and then compares, so a total equal to the limit still passes. On
// false the caller has to stop and pass the failure on, as the error is already set. The message
// gives the limit in whole MB: 268435456 >> 20 is 256.
bool GtfsModel::hold(std::size_t bytes, const QString& file, int line, QString* error)
{
    held_ += bytes;
    if (held_ <= options_.maxBytes)
        return true;
    *error = QCoreApplication::translate("Gtfs", "%1 line %2: the feed holds more than the %3 MB an import keeps in memory")
                 .arg(file)
                 .arg(line)
                 .arg(options_.maxBytes >> 20);
    return false;
}

// Gives each distinct zone id a small number, its position in zones: "A", "B", "A" give 0, 1, 0.
// An empty id means no zone and gives -1. zones and zoneIndex_ must grow and be cleared together,
// or the numbers no longer fit.
int GtfsModel::internZone(std::string_view id)
{
    if (id.empty())
        return -1;
    // emplace leaves an entry that exists untouched, so the offered number, the current size of
    // zones, counts only for a new id.
    const auto [it, added] = zoneIndex_.emplace(std::string(id), int(zones.size()));
    if (added)
        zones.emplace_back(id);
    return it->second;
}

// For tables an import cannot do without: a missing file becomes an error that names it, before
// any reading starts.
bool GtfsModel::readRequired(GtfsFeed& feed, const QString& file,
                             const std::function<bool(const GtfsCsvReader&)>& begin,
                             const std::function<bool(const GtfsCsvReader&)>& row, QString* error)
{
    if (!feed.has(file)) {
        *error = QCoreApplication::translate("Gtfs", "the feed has no %1").arg(file);
        return false;
    }
    return readTable(feed, file, begin, row, error);
}

bool GtfsModel::readTable(GtfsFeed& feed, const QString& file,
                          const std::function<bool(const GtfsCsvReader&)>& begin,
                          const std::function<bool(const GtfsCsvReader&)>& row, QString* error)
{
    // A file read again from its start (as Shift_JIS) holds nothing yet.
    const std::size_t before = held_;
    return feed.readTable(
        file,
        [&](const GtfsCsvReader& csv) {
            // If 40 MB were held before this file and 10 MB of it were counted when it starts
            // over, the total returns to 40. The begin callback must in turn clear what the rows
            // have added, or the records would be there twice but counted once.
            held_ = before;
            return begin(csv);
        },
        row, error, &warnings);
}

// Fills the model from the feed. On false, error says why and the tables may be partly filled, so
// the model should not be used.
bool GtfsModel::load(GtfsFeed& feed, QString* error, const Options& options)
{
    options_ = options;
    // This general refusal is for a feed with none of the four files. If one is there, the loaders
    // below name the particular file that is missing.
    if (!feed.has(QStringLiteral("stops.txt")) && !feed.has(QStringLiteral("routes.txt"))
        && !feed.has(QStringLiteral("trips.txt")) && !feed.has(QStringLiteral("stop_times.txt"))) {
        *error = QCoreApplication::translate("Gtfs", "the feed has no routes: it holds none of stops.txt, routes.txt, trips.txt and "
                                "stop_times.txt");
        return false;
    }
    // The order matters: loadTrips() needs routes for its links and for the size of tripsOfRoute,
    // and loadStopTimes() needs both stops and trips. The && chain stops at the first failure, so
    // its message is not overwritten.
    if (!(loadAgencies(feed, error) && loadStops(feed, error) && loadRoutes(feed, error) && loadTrips(feed, error)
          && loadStopTimes(feed, error)))
        return false;
    // A listing needs no fares or readings, so the two fare tables only have their headers
    // checked. The results are ignored: a problem there becomes a warning and the listing still
    // succeeds.
    if (options_.forListing) {
        lookAt(feed, QStringLiteral("fare_attributes.txt"), {"fare_id", "price"});
        lookAt(feed, QStringLiteral("fare_rules.txt"), {"fare_id"});
        return true;
    }
    return loadFares(feed, error) && loadTranslations(feed, error);
}

// Checks that a table has the named columns without reading its rows. The error is a local one, so
// a fault found here does not fail the load.
bool GtfsModel::lookAt(GtfsFeed& feed, const QString& file, std::initializer_list<const char*> names)
{
    QString error;
    const bool ok = feed.readTable(
        file,
        [&](const GtfsCsvReader& csv) {
            std::vector<int> col(names.size());
            // An empty file has no header to check, so it is not reported as lacking a column.
            if (!csv.empty())
                columns(csv, file, names, col.data(), &error);
            return false;  // the header is all a listing needs
        },
        [](const GtfsCsvReader&) { return false; }, &error, &warnings);
    if (!error.isEmpty())
        warnings << error + QCoreApplication::translate("Gtfs", " (no matter for a listing; an import needs it)");
    return ok;
}

// Agencies are optional, so this goes through readTable() and not readRequired(). The columns may
// be missing too: the rows rely on field() accepting the negative number column() gives for them.
bool GtfsModel::loadAgencies(GtfsFeed& feed, QString* error)
{
    int id = -1, name = -1;
    return readTable(
        feed, QStringLiteral("agency.txt"),
        [&](const GtfsCsvReader& csv) {
            agencyNames_.clear();
            soleAgencyName_.clear();
            id = csv.column("agency_id");
            name = csv.column("agency_name");
            return true;
        },
        [&](const GtfsCsvReader& csv) {
            // This table is not charged through hold(); cutting names to 1024 bytes and the cap on
            // entries below limit it instead.
            QString text = gtfsText(csv.field(name).substr(0, 1024));
            // The first row sets the sole name and any later row clears it, so it is non-empty
            // only in a feed with a single agency row. agencyName() uses it for routes without an
            // agency_id.
            if (agencyNames_.empty())
                soleAgencyName_ = text;
            else
                soleAgencyName_ = QString();
            if (agencyNames_.size() >= 10000)
                return true;  // more agencies than any feed has: the rest are not named
            agencyNames_.emplace(std::string(csv.field(id)), std::move(text));
            return true;
        },
        error);
}

// Builds stops, their index by id and the zone numbers. It must run before loadStopTimes(), which
// turns stop ids into positions in stops.
bool GtfsModel::loadStops(GtfsFeed& feed, QString* error)
{
    const QString file = QStringLiteral("stops.txt");
    int col[2], zone = -1, tts = -1, lat = -1, lon = -1;
    if (!readRequired(
        feed, file,
        [&](const GtfsCsvReader& csv) {
            // zones is cleared here and not in loadFares(), although fare rules add zones too: the
            // numbers given to the stops must stay valid while the rules are read.
            stops.clear();
            stopIndex_.clear();
            zones.clear();
            zoneIndex_.clear();
            if (!columns(csv, file, {"stop_id", "stop_name"}, col, error))
                return false;
            zone = csv.column("zone_id");
            tts = csv.column("tts_stop_name");
            lat = csv.column("stop_lat");
            lon = csv.column("stop_lon");
            return true;
        },
        [&](const GtfsCsvReader& csv) {
            GtfsStop stop;
            stop.id = csv.field(col[0]);
            stop.name = gtfsText(csv.field(col[1]));
            stop.zone = internZone(csv.field(zone));
            stop.ttsName = gtfsText(csv.field(tts));
            const std::optional<double> y = degrees(csv.field(lat), 90);
            const std::optional<double> x = degrees(csv.field(lon), 180);
            // A position is taken whole or not at all: a good stop_lat with an empty or
            // out-of-range stop_lon leaves both unset.
            if (y && x) {
                stop.lat = *y;
                stop.lon = *x;
            }
            // The id is counted twice because stopIndex_ keeps a copy of its own.
            if (!hold(sizeof stop + heap(stop.id) * 2 + heap(stop.name) + heap(stop.ttsName) + 2 * kHashEntry, file,
                      csv.line(), error))
                return false;
            // Must come before push_back: the size is then the position the stop will get, and the
            // id has not been moved away yet. If an id is repeated, both stops are stored but
            // lookups find the first.
            stopIndex_.emplace(stop.id, int(stops.size()));
            stops.push_back(std::move(stop));
            return true;
        },
        error))
        return false;
    return true;
}

// Builds routes and their index by id, and refuses a feed that ends up with none. It must run
// before loadTrips() and loadFares(), which look routes up.
bool GtfsModel::loadRoutes(GtfsFeed& feed, QString* error)
{
    const QString file = QStringLiteral("routes.txt");
    int col[1], agency = -1, shortName = -1, longName = -1;
    bool header = false;
    if (!readRequired(
        feed, file,
        [&](const GtfsCsvReader& csv) {
            routes.clear();
            routeIndex_.clear();
            header = !csv.empty();
            // An empty file passes here on purpose, so that the check after reading can say the
            // file is empty and not that a column is missing.
            if (!header)
                return true;
            if (!columns(csv, file, {"route_id"}, col, error))
                return false;
            agency = csv.column("agency_id");
            shortName = csv.column("route_short_name");
            longName = csv.column("route_long_name");
            return true;
        },
        [&](const GtfsCsvReader& csv) {
            GtfsRoute route;
            route.id = csv.field(col[0]);
            route.agencyId = csv.field(agency);
            route.shortName = gtfsText(csv.field(shortName));
            route.longName = gtfsText(csv.field(longName));
            // The extra vector size pays for the route's slot in tripsOfRoute, which loadTrips()
            // creates.
            if (!hold(sizeof route + heap(route.id) * 2 + heap(route.agencyId) + heap(route.shortName)
                          + heap(route.longName) + kHashEntry + sizeof(std::vector<int>),
                      file, csv.line(), error))
                return false;
            routeIndex_.emplace(route.id, int(routes.size()));
            routes.push_back(std::move(route));
            return true;
        },
        error))
        return false;
    if (routes.empty()) {
        *error = header ? QCoreApplication::translate("Gtfs", "the feed has no routes (%1 lists none)").arg(file)
                        : QCoreApplication::translate("Gtfs", "the feed has no routes (%1 is empty)").arg(file);
        return false;
    }
    return true;
}

// Builds trips, their index by id and, once the file is read, the list of trips of each route.
bool GtfsModel::loadTrips(GtfsFeed& feed, QString* error)
{
    const QString file = QStringLiteral("trips.txt");
    int col[2], direction = -1, headsign = -1;
    if (!readRequired(
        feed, file,
        [&](const GtfsCsvReader& csv) {
            trips.clear();
            tripIndex_.clear();
            if (!columns(csv, file, {"route_id", "trip_id"}, col, error))
                return false;
            direction = csv.column("direction_id");
            headsign = csv.column("trip_headsign");
            return true;
        },
        [&](const GtfsCsvReader& csv) {
            GtfsTrip trip;
            trip.routeId = csv.field(col[0]);
            trip.id = csv.field(col[1]);
            // A trip whose route is not in routes.txt gets -1. It is kept and can be found by its
            // id, but appears in no route's list.
            trip.route = routeIndex(trip.routeId);
            // Anything other than 0 or 1, including an empty field, leaves the direction at its
            // default.
            if (auto d = integer(csv.field(direction)); d && (*d == 0 || *d == 1))
                trip.direction = int(*d);
            trip.headsign = gtfsText(csv.field(headsign));
            if (!hold(sizeof trip + heap(trip.id) * 2 + heap(trip.routeId) + heap(trip.headsign) + kHashEntry + 4,
                      file, csv.line(), error))
                return false;
            // A trip listed twice keeps its first row.
            if (tripIndex_.emplace(trip.id, int(trips.size())).second)
                trips.push_back(std::move(trip));
            return true;
        },
        error))
        return false;
    // One list per route, empty for a route without trips, with the trips in file order. If three
    // trips belong to routes 1, 0 and 1, list 0 holds {1} and list 1 holds {0, 2}.
    tripsOfRoute.assign(routes.size(), {});
    for (std::size_t t = 0; t < trips.size(); ++t) {
        // A route of -1 cast to size_t would be a huge index far outside the vector.
        if (trips[t].route >= 0)
            tripsOfRoute[std::size_t(trips[t].route)].push_back(int(t));
    }
    return true;
}

bool GtfsModel::loadStopTimes(GtfsFeed& feed, QString* error)
{
    const QString file = QStringLiteral("stop_times.txt");
    int col[3], pickup = -1, headsign = -1;
    std::string lastTrip;
    int trip = -1;
    bool lookedUp = false;
    std::size_t strayRows = 0;
    int strayLine = 0;
    std::string strayTrip;
    std::unordered_map<std::string, int> headsignIndex;
    if (!readRequired(
        feed, file,
        [&](const GtfsCsvReader& csv) {
            // The stop times live inside the trips, so a second reading of this file must empty
            // them there, or each trip would have its stops twice.
            for (GtfsTrip& t : trips)
                t.stopTimes.clear();
            unknownStops_.clear();
            unknownStopIds_.clear();
            stopHeadsigns.clear();
            headsignIndex.clear();
            lookedUp = false;
            strayRows = 0;
            if (!columns(csv, file, {"trip_id", "stop_id", "stop_sequence"}, col, error))
                return false;
            pickup = csv.column("pickup_type");
            headsign = csv.column("stop_headsign");
            return true;
        },
        [&](const GtfsCsvReader& csv) {
            const std::string_view tripId = csv.field(col[0]);
            // Feeds list a trip's stop times together: look the trip up once per run of rows.
            if (!lookedUp || tripId != lastTrip) {
                lastTrip = tripId;
                trip = tripIndex(lastTrip);
                lookedUp = true;
            }
            if (trip < 0) {
                // The count goes up for each stray row, but the line and the id are kept from the
                // first one, for the warning after the loop.
                if (strayRows++ == 0) {
                    strayLine = csv.line();
                    strayTrip = tripId.substr(0, 1024);
                }
                return true;  // a trip trips.txt does not know: not part of any route
            }
            // Parsed after the check for stray trips, so a bad stop_sequence stops the import only
            // in a row of a known trip.
            const std::optional<std::int64_t> sequence = integer(csv.field(col[2]));
            if (!sequence) {
                *error = QCoreApplication::translate("Gtfs", "%1 line %2: the stop_sequence %3 is not a whole number")
                             .arg(file)
                             .arg(csv.line())
                             .arg(gtfsQuoted(csv.field(col[2])));
                return false;
            }
            GtfsStopTime st;
            st.sequence = *sequence;
            std::size_t cost = sizeof st * 3 / 2;  // a vector grows by half again
            const std::string_view stopId = csv.field(col[1]);
            if (const auto found = stopIndex_.find(std::string(stopId)); found != stopIndex_.end()) {
                st.stop = found->second;
            } else {
                const auto [it, added] = unknownStops_.emplace(std::string(stopId), int(unknownStopIds_.size()));
                if (added) {
                    unknownStopIds_.emplace_back(stopId);
                    cost += 2 * stopId.size() + 2 * kHashEntry;
                }
                // Codes an unknown stop below zero: the first gets -1, the second -2. stopId()
                // turns it back the same way: -1 - (-2) is 1, the second entry of unknownStopIds_.
                st.stop = -1 - it->second;
            }
            if (const std::string_view h = csv.field(headsign); !h.empty()) {
                // Each distinct headsign is stored once and the rows share its number, so a text
                // repeated on thousands of rows costs its memory once. The key is the raw field,
                // the stored text the decoded one.
                const auto [it, added] = headsignIndex.emplace(std::string(h), int(stopHeadsigns.size()));
                if (added) {
                    stopHeadsigns.push_back(gtfsText(h));
                    // Three bytes for each byte of the field: one in the index key and up to two
                    // in the UTF-16 text.
                    cost += 3 * h.size() + 2 * kHashEntry;
                }
                st.headsign = it->second;
            }
            // In GTFS a pickup_type of 1 means no pickup. A missing, empty or unreadable value
            // counts as 0, so passengers can board.
            st.boarding = integer(csv.field(pickup)).value_or(0) != 1;
            if (!hold(cost, file, csv.line(), error))
                return false;
            trips[std::size_t(trip)].stopTimes.push_back(st);
            return true;
        },
        error))
        return false;
    if (strayRows > 0)
        warnings << QCoreApplication::translate("Gtfs", "%1: %2 %3 for trips that trips.txt does not have (the first, line %4: trip %5); "
                                   "left out")
                        .arg(file)
                        .arg(strayRows)
                        .arg(strayRows == 1 ? QCoreApplication::translate("Gtfs", "row is") : QCoreApplication::translate("Gtfs", "rows are"))
                        .arg(strayLine)
                        .arg(gtfsQuoted(strayTrip));
    // Sorted once all rows are in, as a trip's rows may be out of order or scattered through the
    // file. The numbers are compared, not the text, so 2 comes before 10, and rows with equal
    // sequences keep their file order.
    for (GtfsTrip& t : trips) {
        std::stable_sort(t.stopTimes.begin(), t.stopTimes.end(),
                         [](const GtfsStopTime& a, const GtfsStopTime& b) { return a.sequence < b.sequence; });
    }
    return true;
}

// Reads prices first and rules second, because a rule is stored with the position of its fare in
// farePrices. fareIndex links the two files and is dropped at the end. Both tables are read as
// optional ones.
bool GtfsModel::loadFares(GtfsFeed& feed, QString* error)
{
    std::unordered_map<std::string, int> fareIndex;
    {
        const QString file = QStringLiteral("fare_attributes.txt");
        int col[2];
        const bool ok = readTable(
            feed, file,
            [&](const GtfsCsvReader& csv) {
                farePrices.clear();
                fareIds.clear();
                fareIndex.clear();
                // An empty file is accepted and leaves no fares; each rule in fare_rules.txt is
                // then skipped for want of a price.
                return csv.empty() || columns(csv, file, {"fare_id", "price"}, col, error);
            },
            [&](const GtfsCsvReader& csv) {
                const std::optional<std::int64_t> yen = price(csv.field(col[1]));
                if (!yen) {
                    *error = QCoreApplication::translate("Gtfs", "%1 line %2: the price %3 is not a number of yen")
                                 .arg(file)
                                 .arg(csv.line())
                                 .arg(gtfsQuoted(csv.field(col[1])));
                    return false;
                }
                const std::string id(csv.field(col[0]));
                // The first price of a fare_id wins. A repeated row still has to hold a readable
                // price, since that is checked before this point.
                if (fareIndex.emplace(id, int(farePrices.size())).second) {
                    if (!hold(2 * heap(id) + 64 + kHashEntry, file, csv.line(), error))
                        return false;
                    farePrices.push_back(*yen);
                    fareIds.push_back(QString::fromStdString(id));
                }
                return true;
            },
            error);
        if (!ok)
            return false;
    }
    const QString file = QStringLiteral("fare_rules.txt");
    int col[1], route = -1, origin = -1, destination = -1, contains = -1;
    return readTable(
        feed, file,
        [&](const GtfsCsvReader& csv) {
            fareRules.clear();
            if (csv.empty())
                return true;
            if (!columns(csv, file, {"fare_id"}, col, error))
                return false;
            route = csv.column("route_id");
            origin = csv.column("origin_id");
            destination = csv.column("destination_id");
            contains = csv.column("contains_id");
            return true;
        },
        [&](const GtfsCsvReader& csv) {
            const auto found = fareIndex.find(std::string(csv.field(col[0])));
            if (found == fareIndex.end())
                return true;  // a rule for a fare with no price
            GtfsFareRule rule;
            rule.fare = found->second;
            // An empty route_id leaves rule.route at its default. A route that is named but
            // unknown gets kUnknownRoute in place of the -1 from routeIndex(), so the two cases
            // can be told apart.
            if (const std::string_view r = csv.field(route); !r.empty()) {
                rule.route = routeIndex(std::string(r));
                if (rule.route < 0)
                    rule.route = GtfsFareRule::kUnknownRoute;
            }
            // A zone no stop is in still counts: a rule naming it then matches nothing.
            rule.origin = internZone(csv.field(origin));
            rule.destination = internZone(csv.field(destination));
            rule.contains = internZone(csv.field(contains));
            if (!hold(sizeof rule * 3 / 2, file, csv.line(), error))
                return false;
            fareRules.push_back(rule);
            return true;
        },
        error);
}

// Collects the kana readings of stop names, by stop id or by the text itself, from either form of
// the table. reading() later chooses among them.
bool GtfsModel::loadTranslations(GtfsFeed& feed, QString* error)
{
    const QString file = QStringLiteral("translations.txt");
    bool older = false;
    int col[4], record = -1, value = -1;
    // Stores a reading by text, where the first one for a text wins. It returns false only when
    // the memory budget is exceeded, so a duplicate does not end the reading.
    auto keep = [&](const QString& text, const QString& reading, int line) {
        if (readingByText_.contains(text))
            return true;
        readingByText_.insert(text, reading);
        return hold(heap(text) + heap(reading) + kHashEntry, file, line, error);
    };
    return readTable(
        feed, file,
        [&](const GtfsCsvReader& csv) {
            readingByStopId_.clear();
            readingByText_.clear();
            if (csv.empty())
                return true;
            // The older GTFS-JP form: trans_id (the text itself), lang, translation.
            older = csv.column("trans_id") >= 0;
            // The form decides what the numbers in col mean: in the older one col[1] is the
            // language and col[2] the reading, in the newer one they are col[2] and col[3]. The
            // row callback must branch on the same flag.
            if (older)
                return columns(csv, file, {"trans_id", "lang", "translation"}, col, error);
            // The GTFS form: table_name, field_name, language, translation, record_id or field_value.
            record = csv.column("record_id");
            value = csv.column("field_value");
            return columns(csv, file, {"table_name", "field_name", "language", "translation"}, col, error);
        },
        [&](const GtfsCsvReader& csv) {
            if (older) {
                if (!isKanaLanguage(csv.field(col[1])))
                    return true;
                return keep(gtfsText(csv.field(col[0])), gtfsText(csv.field(col[2])), csv.line());
            }
            // Readings of other tables or fields and translations into other languages are passed
            // over without an error.
            if (csv.field(col[0]) != "stops" || csv.field(col[1]) != "stop_name" || !isKanaLanguage(csv.field(col[2])))
                return true;
            const QString reading = gtfsText(csv.field(col[3]));
            // record_id goes before field_value: a row that has both is stored for that one stop
            // and not for each stop with the same name.
            if (const std::string_view id = csv.field(record); !id.empty()) {
                if (readingByStopId_.emplace(std::string(id), reading).second)
                    return hold(2 * id.size() + heap(reading) + kHashEntry, file, csv.line(), error);
                return true;
            }
            if (const std::string_view text = csv.field(value); !text.empty())
                return keep(gtfsText(text), reading, csv.line());
            return true;
        },
        error);
}

// Gives the position in routes, or -1 for an id that is not there. Callers must test for that
// before using it as an index.
int GtfsModel::routeIndex(const std::string& id) const
{
    const auto found = routeIndex_.find(id);
    return found == routeIndex_.end() ? -1 : found->second;
}

// Gives the position in trips, or -1. For a trip listed twice it is the first row's.
int GtfsModel::tripIndex(const std::string& id) const
{
    const auto found = tripIndex_.find(id);
    return found == tripIndex_.end() ? -1 : found->second;
}

// Looks a zone up without adding it, unlike internZone(). Both an empty id and one not seen in the
// feed give -1.
int GtfsModel::zoneIndex(std::string_view id) const
{
    const auto found = zoneIndex_.find(std::string(id));
    return found == zoneIndex_.end() ? -1 : found->second;
}

QString GtfsModel::agencyName(const std::string& agencyId) const
{
    // A feed of one agency may leave agency_id out everywhere.
    if (agencyId.empty())
        return soleAgencyName_;
    // An id that is not in the table gives an empty name, even when the feed has just one agency.
    const auto found = agencyNames_.find(agencyId);
    return found == agencyNames_.end() ? QString() : found->second;
}

// Undoes the coding of loadStopTimes(): 0 and up is a position in stops, -1 is the first unknown
// id, -2 the second. The stop time must come from this model, as the numbers are not
// range-checked.
std::string GtfsModel::stopId(const GtfsStopTime& st) const
{
    return st.stop >= 0 ? stops[std::size_t(st.stop)].id : unknownStopIds_[std::size_t(-1 - st.stop)];
}

// A stop that stops.txt does not have is shown by its id, so a message about it still has
// something to name.
QString GtfsModel::stopName(const GtfsStopTime& st) const
{
    return st.stop >= 0 ? stops[std::size_t(st.stop)].name : QString::fromStdString(stopId(st));
}

// Empty when the row had no stop_headsign; the trip's own headsign is not put in its place.
QString GtfsModel::headsign(const GtfsStopTime& st) const
{
    return st.headsign >= 0 ? stopHeadsigns[std::size_t(st.headsign)] : QString();
}

// Takes a number from internZone() or zoneIndex(); -1, no zone, gives an empty name.
QString GtfsModel::zoneName(int zone) const
{
    return zone >= 0 ? QString::fromStdString(zones[std::size_t(zone)]) : QString();
}

// Goes from the most specific source to the least: the reading for this stop id, the one for its
// name, then tts_stop_name. An empty reading counts as none, so a blank translation for the id
// still lets the one for the name through.
std::optional<QString> GtfsModel::reading(const GtfsStop& stop) const
{
    if (const auto found = readingByStopId_.find(stop.id); found != readingByStopId_.end() && !found->second.isEmpty())
        return found->second;
    if (const auto found = readingByText_.constFind(stop.name); found != readingByText_.constEnd() && !found->isEmpty())
        return *found;
    if (!stop.ttsName.isEmpty())
        return stop.ttsName;
    // No source had a reading. The caller gets nullopt, not an empty text, and has to decide what
    // to do without one.
    return std::nullopt;
}
