/*
 * Turns one trip of a loaded feed into the simulator's records, announcements, readings and
 * positions, and finds the distinct stop patterns of a route. chooseTrip gives an index into
 * model.trips, which build takes; build checks the whole trip before it clears any member, so a
 * failed call leaves the previous result in place. Records and positions share the order of the
 * trip's stop times. Stop names and spoken texts pass through one cache of code page 932 forms.
 * gtfsPositionsCsv then writes out the positions that build collected.
 */
#include "gtfs/GtfsRouteImport.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "core/Cp932.h"
#include "gtfs/Cp932SafeText.h"
#include "gtfs/FareMatrix.h"
#include "gtfs/GtfsCsv.h"

namespace {

// Bytes of a character code page 932 holds: one for ASCII and half-width katakana, else two.
int cp932Bytes(QChar c)
{
    // U+FF71 (half-width ア) counts 1, U+30A2 (full-width ア) counts 2. The count holds only for
    // text the code page has, so build converts with Cp932SafeText::nearest before it measures.
    return c.unicode() < 0x80 || (c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F) ? 1 : 2;
}

// text cut to at most bytes in code page 932 (every character of it held by the code page).
QString cutToBytes(const QString& text, int bytes)
{
    int used = 0;
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        // The character that overflows is counted but not kept, so a two-byte character is dropped
        // whole. With bytes = 5 and three kana, used goes 2, 4, 6 and two kana remain.
        used += cp932Bytes(text[i]);
        if (used > bytes)
            break;
    }
    return text.left(i);
}

} // namespace

// Scans the route's trips once and keeps the longest so far. A negative direction takes every
// trip; 0 or 1 passes over trips without a direction_id, since those hold -1. error is written
// whenever -1 is returned and must not be null.
int GtfsRouteImport::chooseTrip(const GtfsModel& model, const std::string& routeId, int direction, QString* error)
{
    const int route = model.routeIndex(routeId);
    const QString id = gtfsQuoted(QString::fromStdString(routeId));
    if (route < 0) {
        *error = QCoreApplication::translate("Gtfs", "routes.txt has no route %1").arg(id);
        return -1;
    }
    int best = -1;
    const std::vector<int>& trips = model.tripsOfRoute[std::size_t(route)];
    for (const int t : trips) {
        const GtfsTrip& trip = model.trips[std::size_t(t)];
        if (direction >= 0 && trip.direction != direction)
            continue;
        // Only strictly more stops replace the best, which keeps the earliest of equals: with 12,
        // 15 and 15 stops the second trip is chosen.
        if (best < 0 || trip.stopTimes.size() > model.trips[std::size_t(best)].stopTimes.size())
            best = t;
    }
    if (best < 0) {
        if (trips.empty())
            *error = QCoreApplication::translate("Gtfs", "route %1 has no trips in trips.txt").arg(id);
        else
            *error = QCoreApplication::translate("Gtfs", "route %1 has no trips with direction_id %2").arg(id).arg(direction);
    }
    return best;
}

QString gtfsHeadsign(const GtfsModel& model, const GtfsTrip& trip)
{
    if (!trip.headsign.isEmpty())
        return trip.headsign;
    if (!trip.stopTimes.empty() && trip.stopTimes.front().headsign >= 0)
        return model.headsign(trip.stopTimes.front());
    // A negative index cannot address model.stops, so such a trip gets an empty headsign. build
    // has already refused it by the time it asks.
    if (!trip.stopTimes.empty() && trip.stopTimes.back().stop >= 0)
        return model.stops[std::size_t(trip.stopTimes.back().stop)].name;
    return {};
}

QString gtfsGreeting(const QString& headsign)
{
    // The suffix is taken off here and put back by the template, so 駅前, 駅前行 and 駅前行き all become
    // このバスは、駅前行きです。 The second trim removes a space left before the suffix, as in 駅前 行き.
    QString destination = headsign.trimmed();
    if (destination.endsWith(QStringLiteral("行き")))
        destination.chop(2);
    else if (destination.endsWith(u'行'))
        destination.chop(1);
    return QStringLiteral("このバスは、%1行きです。").arg(destination.trimmed());
}

// tripIndex must be a valid index into model.trips: a -1 from chooseTrip has to be handled by the
// caller.
bool GtfsRouteImport::build(const GtfsModel& model, int tripIndex, QString* error)
{
    const GtfsTrip& trip = model.trips[std::size_t(tripIndex)];
    const QString tripId = gtfsQuoted(QString::fromStdString(trip.id));
    const std::size_t n = trip.stopTimes.size();
    if (n == 0) {
        *error = QCoreApplication::translate("Gtfs", "trip %1 has no stops in stop_times.txt").arg(tripId);
        return false;
    }
    if (n > std::size_t(FareTable::kRows)) {
        *error = QCoreApplication::translate("Gtfs", "trip %1 has %2 stops; the fare table holds at most %3")
                     .arg(tripId)
                     .arg(n)
                     .arg(FareTable::kRows);
        return false;
    }
    // These point into model.stops, which must stay unchanged while build runs. After the loop
    // every stop index of the trip is known to be valid, and the code below relies on that.
    std::vector<const GtfsStop*> stops;
    for (const GtfsStopTime& st : trip.stopTimes) {
        if (st.stop < 0) {
            *error = QCoreApplication::translate("Gtfs", "stop_times.txt: trip %1 stops at %2, which stops.txt does not have")
                         .arg(tripId, gtfsQuoted(QString::fromStdString(model.stopId(st))));
            return false;
        }
        stops.push_back(&model.stops[std::size_t(st.stop)]);
    }

    // Nothing from here on returns false. The lists below are appended to, so without the reset a
    // second build on the same object would add to the first trip's results.
    records.clear();
    announcements.clear();
    readings.clear();
    positions.clear();
    warnings.clear();
    renamed.clear();
    cut.clear();

    // A text as a record or the announcements can hold it: cut to the bytes a record holds
    // (before it is converted: a name may be 64 KB long), then in its nearest code page 932 form.
    QHash<QString, QString> safeNames;
    // Gives the form of a text to store and notes a change in cut or in renamed, not in both.
    // Thanks to the cache, a name that occurs at several stops is noted once.
    auto safe = [&](const QString& text) {
        if (const auto found = safeNames.constFind(text); found != safeNames.constEnd())
            return *found;
        QString stored = text;
        bool wasCut = false;
        if (stored.size() > kMaxNameBytes) {
            stored.truncate(kMaxNameBytes);  // every character takes a byte at least
            // A cut between the halves of a surrogate pair would leave half a character at the
            // end, so that half goes too.
            if (stored.back().isHighSurrogate())
                stored.chop(1);
            wasCut = true;
        }
        stored = Cp932SafeText::nearest(stored);
        // The first cut counts characters, this one bytes. A name of 40000 kana passes the first
        // but needs 80000 bytes; 32767 kana, or 65534 bytes, are kept.
        const QString kept = cutToBytes(stored, kMaxNameBytes);
        if (wasCut || kept.size() < stored.size())
            cut << QCoreApplication::translate("Gtfs", "%1 (%2 characters) cut to the %3 bytes a record holds")
                       .arg(gtfsQuoted(text))
                       .arg(text.size())
                       .arg(kMaxNameBytes);
        else if (kept != text)
            renamed << QStringLiteral("%1 → %2").arg(gtfsQuoted(text), gtfsQuoted(kept));
        safeNames.insert(text, kept);
        return kept;
    };

    records.assign(n, StopRecord{});
    // Tickets are numbered from 1 over the boarding stops only. With boarding at stops 0 and 2 but
    // not at 1, issuer is {0, 2}, records 0 and 2 get tickets 1 and 2, and record 1 keeps the
    // SeiriNum of StopRecord{}.
    std::vector<std::size_t> issuer;  // issuer[k - 1]: the stop issuing ticket k
    for (std::size_t s = 0; s < n; ++s) {
        records[s].Chimei = safe(stops[s]->name);
        if (trip.stopTimes[s].boarding) {
            issuer.push_back(s);
            records[s].SeiriNum = std::int16_t(issuer.size());
        }
    }

    const FareMatrix fares(model, trip.route);
    std::set<std::pair<std::size_t, std::size_t>> unpriced;
    int unpricedCount = 0;
    constexpr int kWarningsShown = 20;
    std::vector<int> passed;
    // Only rows after the issuing stop are written in column k; the others keep what StopRecord{}
    // set. Tickets beyond kColumns keep their SeiriNum but get no fares.
    for (std::size_t k = 1; k <= issuer.size() && k <= std::size_t(FareTable::kColumns); ++k) {
        const std::size_t from = issuer[k - 1];
        passed.clear();
        // Keeps passed sorted and free of duplicates; a stop without a zone adds nothing. A ride
        // through zones 3, 1, 3 gives {1, 3}.
        auto pass = [&passed](int zone) {
            if (zone < 0)
                return;
            const auto at = std::lower_bound(passed.begin(), passed.end(), zone);
            if (at == passed.end() || *at != zone)
                passed.insert(at, zone);
        };
        pass(stops[from]->zone);
        for (std::size_t s = from + 1; s < n; ++s) {
            // The destination's zone goes in before the lookup, so passed covers both ends of the
            // ride. It grows from stop to stop and is emptied only for the next ticket.
            pass(stops[s]->zone);
            const std::optional<std::int64_t> yen = fares.fare(stops[from]->zone, stops[s]->zone, passed);
            if (!yen) {
                // Counting goes on after the warnings stop: 25 pairs without a fare give 20 lines
                // and a last one for the other 5.
                if (unpriced.emplace(from, s).second && ++unpricedCount <= kWarningsShown)
                    warnings << QCoreApplication::translate("Gtfs", "no fare rule from %1 (zone %2) to %3 (zone %4): fare 0")
                                    .arg(gtfsQuoted(stops[from]->name), gtfsQuoted(model.zoneName(stops[from]->zone)),
                                         gtfsQuoted(stops[s]->name), gtfsQuoted(model.zoneName(stops[s]->zone)));
                continue;
            }
            std::int64_t value = *yen;
            // The value is cast to 16 bits below, where 40000 would turn into -25536. 32767 is
            // stored instead, and the warning carries the real price.
            if (value > std::numeric_limits<std::int16_t>::max()) {
                warnings << QCoreApplication::translate("Gtfs", "the fare from %1 to %2 (%3 yen) is larger than a fare column "
                                           "holds: %4 written")
                                .arg(gtfsQuoted(stops[from]->name), gtfsQuoted(stops[s]->name))
                                .arg(value)
                                .arg(std::numeric_limits<std::int16_t>::max());
                value = std::numeric_limits<std::int16_t>::max();
            }
            records[s].Data[k] = std::int16_t(value);
        }
    }
    if (unpricedCount > kWarningsShown)
        warnings << QCoreApplication::translate("Gtfs", "… and %1 more pairs of stops without a fare rule (fare 0)")
                        .arg(unpricedCount - kWarningsShown);
    if (issuer.size() > std::size_t(FareTable::kColumns))
        warnings << QCoreApplication::translate("Gtfs", "tickets above %1 have no fare column").arg(FareTable::kColumns);
    if (n == 1)
        warnings << QCoreApplication::translate("Gtfs", "trip %1 has only one stop: no start section can be entered").arg(tripId);

    headsign = gtfsHeadsign(model, trip);
    TapeItem greeting;
    // The headsign is made storable before the sentence is put around it, so a cut shortens the
    // destination and not the wording. The headsign member keeps the feed's own text.
    greeting.Text = gtfsGreeting(safe(headsign));
    announcements.push_back(greeting);
    int unplaced = 0;
    for (const GtfsStop* stop : stops) {
        // A stop without a position still gets its entry, NaN and all; leaving it out would shift
        // the later stops against records.
        positions.emplace_back(stop->lat, stop->lon);
        unplaced += std::isnan(stop->lat) ? 1 : 0;
    }
    if (unplaced > 0)
        warnings << QCoreApplication::translate("Gtfs", "%1 of the %2 stops have no stop_lat/stop_lon: their positions are left empty")
                        .arg(unplaced)
                        .arg(n);
    // Stops can share a stored name, and readings are keyed by it, so the first stop with a
    // reading that differs from its name decides.
    std::set<QString> seen;
    for (std::size_t s = 0; s < n; ++s) {
        const std::optional<QString> reading = model.reading(*stops[s]);
        // Keyed by the name as stored, which is what the simulator reads back.
        if (reading && *reading != stops[s]->name && seen.insert(records[s].Chimei).second)
            readings.emplace_back(records[s].Chimei, *reading);
        // The greeting takes the place of the first stop, so announcements[s] names stop s from 1
        // on and the list has n entries.
        if (s == 0)
            continue;
        TapeItem next;
        // The reading is spoken when there is one, the written name otherwise. Passing it through
        // safe() also lists a changed reading in renamed or cut.
        next.Text = QStringLiteral("次は、%1です。").arg(safe(reading.value_or(stops[s]->name)));
        next.StepFlag = 1;
        next.SoundFlag = 1;
        announcements.push_back(next);
    }
    return true;
}

QByteArray gtfsPositionsCsv(const std::vector<std::pair<double, double>>& positions)
{
    QByteArray out = "stop,lat,lon\n";
    // The shortest text that reads back as the same number.
    auto number = [&out](double v) {
        // The shortest form of a double takes at most 24 characters, so the buffer suffices.
        // to_chars ignores the locale: a decimal comma would otherwise split the field.
        char buf[32];
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
        if (ec == std::errc())
            out.append(buf, qsizetype(end - buf));
    };
    for (std::size_t s = 0; s < positions.size(); ++s) {
        out += QByteArray::number(qulonglong(s + 1));
        out += ',';
        // Either both numbers are written or neither. The comma between them stays, so row 3
        // without a position reads 3,, and still has three fields.
        if (!std::isnan(positions[s].first) && !std::isnan(positions[s].second)) {
            number(positions[s].first);
            out += ',';
            number(positions[s].second);
        } else {
            out += ',';
        }
        out += '\n';
    }
    return out;
}

// route must be a valid index into model.tripsOfRoute. byStops maps a key to its place in
// patterns, and new patterns are appended, which keeps them in the order the trips first show
// them.
std::vector<GtfsPattern> gtfsPatterns(const GtfsModel& model, int route)
{
    std::vector<GtfsPattern> patterns;
    std::map<std::vector<int>, std::size_t> byStops;
    std::vector<int> key;
    for (const int t : model.tripsOfRoute[std::size_t(route)]) {
        const GtfsTrip& trip = model.trips[std::size_t(t)];
        key.clear();
        for (const GtfsStopTime& st : trip.stopTimes)
            key.push_back(st.stop);
        // The direction belongs to the key: two trips over stops 4, 7, 9 in direction 0 and one in
        // direction 1 give two patterns, counted 2 and 1.
        key.push_back(trip.direction);
        // emplace leaves an existing entry alone, so it->second is the right place for old and new
        // keys alike. A new pattern starts at 0 because the increment below counts its first trip.
        const auto [it, added] = byStops.emplace(key, patterns.size());
        if (added)
            patterns.push_back({t, 0});
        ++patterns[it->second].trips;
    }
    return patterns;
}
