#include "gtfs/GtfsModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "gtfs/GtfsCsv.h"
#include "gtfs/GtfsFeed.h"

namespace {

// A file of the feed as a table; nothing when it is missing (or could not be read: *error set).
std::optional<GtfsCsv> table(const GtfsFeed& feed, const QString& name, QString* error)
{
    error->clear();
    std::optional<QByteArray> bytes = feed.read(name, error);
    if (!bytes)
        return std::nullopt;
    return GtfsCsv(*bytes);
}

// The columns of a table by name; false with a message naming the first one missing.
bool columns(const GtfsCsv& csv, const QString& file, std::initializer_list<const char*> names, int* out,
             QString* error)
{
    for (const char* name : names) {
        *out = csv.column(name);
        if (*out < 0) {
            *error = QStringLiteral("%1: the column %2 is missing").arg(file, QString::fromLatin1(name));
            return false;
        }
        ++out;
    }
    return true;
}

std::optional<std::int64_t> integer(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        return std::nullopt;
    return v;
}

// A price such as "210" or "210.0"; yen are whole.
std::optional<std::int64_t> price(std::string_view s)
{
    if (auto v = integer(s))
        return v;
    bool ok = false;
    const double d = QString::fromLatin1(s.data(), qsizetype(s.size())).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d) || d < 0 || d > 1e12)
        return std::nullopt;
    return std::int64_t(std::llround(d));
}

// A latitude or longitude in decimal degrees, within ±limit.
std::optional<double> degrees(std::string_view s, double limit)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v) || std::abs(v) > limit)
        return std::nullopt;
    return v;
}

bool isKanaLanguage(std::string_view lang)
{
    return lang.size() == 7 && QString::fromLatin1(lang.data(), 7).compare(QLatin1String("ja-Hrkt"), Qt::CaseInsensitive) == 0;
}

} // namespace

bool GtfsModel::load(const GtfsFeed& feed, QString* error)
{
    return loadAgencies(feed, error) && loadStops(feed, error) && loadRoutes(feed, error) && loadTrips(feed, error)
           && loadStopTimes(feed, error) && loadFares(feed, error) && loadTranslations(feed, error);
}

bool GtfsModel::loadAgencies(const GtfsFeed& feed, QString* error)
{
    error->clear();
    const std::optional<GtfsCsv> csv = table(feed, QStringLiteral("agency.txt"), error);
    if (!csv)
        return error->isEmpty();
    const int id = csv->column("agency_id");
    const int name = csv->column("agency_name");
    for (std::size_t r = 0; r < csv->rows(); ++r) {
        const QString text = gtfsText(csv->field(r, name));
        agencyNames_[std::string(csv->field(r, id))] = text;
        if (r == 0)
            soleAgencyName_ = text;
    }
    if (csv->rows() != 1)
        soleAgencyName_.clear();
    return true;
}

bool GtfsModel::loadStops(const GtfsFeed& feed, QString* error)
{
    const QString file = QStringLiteral("stops.txt");
    const std::optional<GtfsCsv> csv = table(feed, file, error);
    if (!csv) {
        if (error->isEmpty())
            *error = QStringLiteral("the feed has no %1").arg(file);
        return false;
    }
    int col[2];
    if (!columns(*csv, file, {"stop_id", "stop_name"}, col, error))
        return false;
    const int zone = csv->column("zone_id");
    const int tts = csv->column("tts_stop_name");
    const int lat = csv->column("stop_lat");
    const int lon = csv->column("stop_lon");
    stops.reserve(csv->rows());
    for (std::size_t r = 0; r < csv->rows(); ++r) {
        GtfsStop stop;
        stop.id = csv->field(r, col[0]);
        stop.name = gtfsText(csv->field(r, col[1]));
        stop.zone = csv->field(r, zone);
        stop.ttsName = gtfsText(csv->field(r, tts));
        const std::optional<double> y = degrees(csv->field(r, lat), 90);
        const std::optional<double> x = degrees(csv->field(r, lon), 180);
        if (y && x) {
            stop.lat = *y;
            stop.lon = *x;
        }
        stopIndex_.emplace(stop.id, int(stops.size()));
        stops.push_back(std::move(stop));
    }
    return true;
}

bool GtfsModel::loadRoutes(const GtfsFeed& feed, QString* error)
{
    const QString file = QStringLiteral("routes.txt");
    const std::optional<GtfsCsv> csv = table(feed, file, error);
    if (!csv) {
        if (error->isEmpty())
            *error = QStringLiteral("the feed has no %1").arg(file);
        return false;
    }
    int col[1];
    if (!columns(*csv, file, {"route_id"}, col, error))
        return false;
    const int agency = csv->column("agency_id");
    const int shortName = csv->column("route_short_name");
    const int longName = csv->column("route_long_name");
    for (std::size_t r = 0; r < csv->rows(); ++r) {
        GtfsRoute route;
        route.id = csv->field(r, col[0]);
        route.agencyId = csv->field(r, agency);
        route.shortName = gtfsText(csv->field(r, shortName));
        route.longName = gtfsText(csv->field(r, longName));
        routeIndex_.emplace(route.id, int(routes.size()));
        routes.push_back(std::move(route));
    }
    return true;
}

bool GtfsModel::loadTrips(const GtfsFeed& feed, QString* error)
{
    const QString file = QStringLiteral("trips.txt");
    const std::optional<GtfsCsv> csv = table(feed, file, error);
    if (!csv) {
        if (error->isEmpty())
            *error = QStringLiteral("the feed has no %1").arg(file);
        return false;
    }
    int col[2];
    if (!columns(*csv, file, {"route_id", "trip_id"}, col, error))
        return false;
    const int direction = csv->column("direction_id");
    const int headsign = csv->column("trip_headsign");
    trips.reserve(csv->rows());
    for (std::size_t r = 0; r < csv->rows(); ++r) {
        GtfsTrip trip;
        trip.routeId = csv->field(r, col[0]);
        trip.id = csv->field(r, col[1]);
        trip.route = routeIndex(trip.routeId);
        if (auto d = integer(csv->field(r, direction)); d && (*d == 0 || *d == 1))
            trip.direction = int(*d);
        trip.headsign = gtfsText(csv->field(r, headsign));
        // A trip listed twice keeps its first row.
        if (tripIndex_.emplace(trip.id, int(trips.size())).second)
            trips.push_back(std::move(trip));
    }
    tripsOfRoute.assign(routes.size(), {});
    for (std::size_t t = 0; t < trips.size(); ++t) {
        if (trips[t].route >= 0)
            tripsOfRoute[std::size_t(trips[t].route)].push_back(int(t));
    }
    return true;
}

bool GtfsModel::loadStopTimes(const GtfsFeed& feed, QString* error)
{
    const QString file = QStringLiteral("stop_times.txt");
    const std::optional<GtfsCsv> csv = table(feed, file, error);
    if (!csv) {
        if (error->isEmpty())
            *error = QStringLiteral("the feed has no %1").arg(file);
        return false;
    }
    int col[3];
    if (!columns(*csv, file, {"trip_id", "stop_id", "stop_sequence"}, col, error))
        return false;
    const int pickup = csv->column("pickup_type");
    const int headsign = csv->column("stop_headsign");
    std::string lastTrip;
    int trip = -1;
    for (std::size_t r = 0; r < csv->rows(); ++r) {
        const std::string_view tripId = csv->field(r, col[0]);
        // Feeds list a trip's stop times together: look the trip up once per run of rows.
        if (trip < 0 || tripId != lastTrip) {
            lastTrip = tripId;
            trip = tripIndex(lastTrip);
        }
        if (trip < 0)
            continue;  // a trip trips.txt does not know: not part of any route
        const std::optional<std::int64_t> sequence = integer(csv->field(r, col[2]));
        if (!sequence) {
            *error = QStringLiteral("%1 line %2: the stop_sequence \"%3\" is not a whole number")
                         .arg(file)
                         .arg(csv->line(r))
                         .arg(gtfsText(csv->field(r, col[2])));
            return false;
        }
        GtfsStopTime st;
        st.sequence = *sequence;
        st.stopId = csv->field(r, col[1]);
        const auto found = stopIndex_.find(st.stopId);
        st.stop = found == stopIndex_.end() ? -1 : found->second;
        st.boarding = integer(csv->field(r, pickup)).value_or(0) != 1;
        st.headsign = gtfsText(csv->field(r, headsign));
        trips[std::size_t(trip)].stopTimes.push_back(std::move(st));
    }
    for (GtfsTrip& t : trips) {
        std::stable_sort(t.stopTimes.begin(), t.stopTimes.end(),
                         [](const GtfsStopTime& a, const GtfsStopTime& b) { return a.sequence < b.sequence; });
    }
    return true;
}

bool GtfsModel::loadFares(const GtfsFeed& feed, QString* error)
{
    error->clear();
    std::unordered_map<std::string, int> fareIndex;
    {
        const QString file = QStringLiteral("fare_attributes.txt");
        const std::optional<GtfsCsv> csv = table(feed, file, error);
        if (!csv && !error->isEmpty())
            return false;
        if (csv && !csv->empty()) {
            int col[2];
            if (!columns(*csv, file, {"fare_id", "price"}, col, error))
                return false;
            for (std::size_t r = 0; r < csv->rows(); ++r) {
                const std::optional<std::int64_t> yen = price(csv->field(r, col[1]));
                if (!yen) {
                    *error = QStringLiteral("%1 line %2: the price \"%3\" is not a number of yen")
                                 .arg(file)
                                 .arg(csv->line(r))
                                 .arg(gtfsText(csv->field(r, col[1])));
                    return false;
                }
                const std::string id(csv->field(r, col[0]));
                if (fareIndex.emplace(id, int(farePrices.size())).second) {
                    farePrices.push_back(*yen);
                    fareIds.push_back(QString::fromStdString(id));
                }
            }
        }
    }
    const QString file = QStringLiteral("fare_rules.txt");
    const std::optional<GtfsCsv> csv = table(feed, file, error);
    if (!csv)
        return error->isEmpty();
    if (csv->empty())
        return true;
    int col[1];
    if (!columns(*csv, file, {"fare_id"}, col, error))
        return false;
    const int route = csv->column("route_id");
    const int origin = csv->column("origin_id");
    const int destination = csv->column("destination_id");
    for (std::size_t r = 0; r < csv->rows(); ++r) {
        const auto found = fareIndex.find(std::string(csv->field(r, col[0])));
        if (found == fareIndex.end())
            continue;  // a rule for a fare with no price
        GtfsFareRule rule;
        rule.fare = found->second;
        rule.routeId = csv->field(r, route);
        rule.originId = csv->field(r, origin);
        rule.destinationId = csv->field(r, destination);
        fareRules.push_back(std::move(rule));
    }
    return true;
}

bool GtfsModel::loadTranslations(const GtfsFeed& feed, QString* error)
{
    error->clear();
    const QString file = QStringLiteral("translations.txt");
    const std::optional<GtfsCsv> csv = table(feed, file, error);
    if (!csv)
        return error->isEmpty();
    if (csv->empty())
        return true;
    // The older GTFS-JP form: trans_id (the text itself), lang, translation.
    if (csv->column("trans_id") >= 0) {
        int col[3];
        if (!columns(*csv, file, {"trans_id", "lang", "translation"}, col, error))
            return false;
        for (std::size_t r = 0; r < csv->rows(); ++r) {
            if (isKanaLanguage(csv->field(r, col[1])))
                {
                const QString text = gtfsText(csv->field(r, col[0]));
                if (!readingByText_.contains(text))
                    readingByText_.insert(text, gtfsText(csv->field(r, col[2])));
            }
        }
        return true;
    }
    // The GTFS form: table_name, field_name, language, translation, record_id or field_value.
    int col[4];
    if (!columns(*csv, file, {"table_name", "field_name", "language", "translation"}, col, error))
        return false;
    const int record = csv->column("record_id");
    const int value = csv->column("field_value");
    for (std::size_t r = 0; r < csv->rows(); ++r) {
        if (csv->field(r, col[0]) != "stops" || csv->field(r, col[1]) != "stop_name"
            || !isKanaLanguage(csv->field(r, col[2])))
            continue;
        const QString reading = gtfsText(csv->field(r, col[3]));
        if (const std::string_view id = csv->field(r, record); !id.empty())
            readingByStopId_.emplace(std::string(id), reading);
        else if (const std::string_view text = csv->field(r, value); !text.empty())
        {
            if (!readingByText_.contains(gtfsText(text)))
                readingByText_.insert(gtfsText(text), reading);
        }
    }
    return true;
}

int GtfsModel::routeIndex(const std::string& id) const
{
    const auto found = routeIndex_.find(id);
    return found == routeIndex_.end() ? -1 : found->second;
}

int GtfsModel::tripIndex(const std::string& id) const
{
    const auto found = tripIndex_.find(id);
    return found == tripIndex_.end() ? -1 : found->second;
}

QString GtfsModel::agencyName(const std::string& agencyId) const
{
    // A feed of one agency may leave agency_id out everywhere.
    if (agencyId.empty())
        return soleAgencyName_;
    const auto found = agencyNames_.find(agencyId);
    return found == agencyNames_.end() ? QString() : found->second;
}

std::optional<QString> GtfsModel::reading(const GtfsStop& stop) const
{
    if (const auto found = readingByStopId_.find(stop.id); found != readingByStopId_.end() && !found->second.isEmpty())
        return found->second;
    if (const auto found = readingByText_.constFind(stop.name); found != readingByText_.constEnd() && !found->isEmpty())
        return *found;
    if (!stop.ttsName.isEmpty())
        return stop.ttsName;
    return std::nullopt;
}
