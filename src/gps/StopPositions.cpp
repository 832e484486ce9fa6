/*
 * Reads, checks and writes the table of stop positions kept beside a fare file. read() decodes the
 * text, finds the columns from the header, fills one entry per stop and then adds what check()
 * says about the result. A fault in the encoding or header fails the read, while a fault in a
 * later row is noted and the remaining usable data kept. findings() holds the rules on positions
 * and check() puts them into words. write() produces the same format.
 */
#include "gps/StopPositions.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

#include "core/CsvReader.h"

namespace {

// The names may be missing or fewer than the stops; the label then has the number alone.
QString stopLabel(int stop, const QStringList& names)
{
    if (stop >= 1 && stop <= names.size() && !names[stop - 1].isEmpty())
        return QStringLiteral("stop %1 (%2)").arg(stop).arg(names[stop - 1]);
    return QStringLiteral("stop %1").arg(stop);
}

std::optional<double> number(QStringView field)
{
    bool ok = false;
    const double v = field.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

// Nine decimals, then the padding is cut: 35.5 becomes "35.500000000" and then "35.5", and 100
// becomes "100." and then "100". The zeros before the point are kept because the loop stops at the
// point. A tiny negative value rounds to "-0", which is written as "0".
QByteArray StopPositions::decimal(double v)
{
    QByteArray text = QByteArray::number(v, 'f', 9);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text == "-0" ? QByteArray("0") : text;
}

QString StopPositions::pathFor(const QString& fareFile)
{
    const QFileInfo info(fareFile);
    QString base = info.fileName();
    // "12.hy3" gives "12pos.csv" in the same directory; a name without the ending is used whole.
    if (base.endsWith(QStringLiteral(".hy3"), Qt::CaseInsensitive))
        base.chop(4);
    return info.dir().filePath(base + QStringLiteral("pos.csv"));
}

bool StopPositions::read(const QByteArray& bytes, int stopCount, QString* error, const QStringList& names)
{
    // Old results go first and stops_ is filled only at the end, so a failed read leaves no stops.
    stops_.clear();
    problems_.clear();
    lineProblems_.clear();
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    QString text;
    QString why;
    if (!CsvReader::decodeUtf8(bytes, text, why))
        return fail(why);
    CsvReader csv(text);
    CsvRow row;
    // The header: columns by name, in any order.
    int stopCol = -1, latCol = -1, lonCol = -1, radiusCol = -1;
    for (;;) {
        // An empty reason means the text ended before a header was found.
        if (!csv.next(row, why))
            return fail(why.isEmpty() ? QStringLiteral("no header line \"stop,lat,lon\"") : why);
        if (row.blank)
            continue;
        for (qsizetype i = 0; i < row.size(); ++i) {
            const QString name = row.field(i).trimmed().toString().toLower();
            int* col = name == u"stop" ? &stopCol
                     : name == u"lat" ? &latCol
                     : name == u"lon" ? &lonCol
                     : name == u"radius_m" ? &radiusCol
                                        : nullptr;
            // The first column of a name counts if it is repeated; unknown names are passed over.
            if (col && *col < 0)
                *col = int(i);
        }
        break;
    }
    if (stopCol < 0 || latCol < 0 || lonCol < 0)
        return fail(QStringLiteral("line %1: the header must name the columns stop, lat and lon (radius_m optional)")
                        .arg(row.line));

    // A negative stopCount means the number of stops is not known: room is made for kMaxStops and
    // cut back after reading.
    const int capacity = stopCount >= 0 ? std::min(stopCount, kMaxStops) : kMaxStops;
    std::vector<StopPosition> stops(static_cast<std::size_t>(capacity));
    // 0 marks a stop that no row has named yet.
    std::vector<int> lineOf(static_cast<std::size_t>(capacity), 0);
    int highest = 0;
    QStringList rowProblems;
    for (;;) {
        why.clear();
        if (!csv.next(row, why)) {
            // A reader error here ends the reading but keeps the rows before it, unlike one in the
            // header.
            if (!why.isEmpty())
                rowProblems << why;
            break;
        }
        if (row.blank)
            continue;
        // A row shorter than the header reads as having empty fields at its end.
        auto field = [&row](int col) { return col < row.size() ? row.field(col) : QStringView(); };
        const QStringView stopText = field(stopCol).trimmed();
        bool ok = false;
        const int stop = stopText.toInt(&ok);
        if (!ok) {
            rowProblems << QStringLiteral("line %1: the stop number \"%2\" is not a number").arg(row.line).arg(stopText);
            continue;
        }
        if (stop < 1 || stop > capacity) {
            rowProblems << QStringLiteral("line %1: there is no stop %2 (the route has %3)")
                               .arg(row.line).arg(stop).arg(capacity);
            continue;
        }
        const auto k = std::size_t(stop - 1);
        if (lineOf[k]) {
            rowProblems << QStringLiteral("line %1: %2 is given again (first on line %3); this line is left out")
                               .arg(row.line).arg(stopLabel(stop, names)).arg(lineOf[k]);
            continue;
        }
        // The row claims its stop before its position is looked at, so a second row for that stop
        // is left out even if the first had an unusable position.
        lineOf[k] = row.line;
        highest = std::max(highest, stop);
        const QStringView latText = field(latCol).trimmed();
        const QStringView lonText = field(lonCol).trimmed();
        // Only both fields empty means no position; a single empty one is reported below as not
        // two numbers.
        if (latText.isEmpty() && lonText.isEmpty())
            continue;   // no position: named by the checks
        const auto lat = number(latText);
        const auto lon = number(lonText);
        if (!lat || !lon) {
            rowProblems << QStringLiteral("line %1: %2: the position \"%3\", \"%4\" is not two numbers")
                               .arg(row.line).arg(stopLabel(stop, names)).arg(latText).arg(lonText);
            continue;
        }
        // The range is not tested here: a latitude of 95 is stored, and check() reports it.
        stops[k].point = GeoPoint{*lat, *lon};
        if (radiusCol >= 0) {
            const QStringView r = field(radiusCol).trimmed();
            // An empty radius becomes 0, for which RouteProgress uses its own departure distance.
            const auto radius = r.isEmpty() ? std::optional<double>(0) : number(r);
            if (!radius || *radius < 0)
                rowProblems << QStringLiteral("line %1: %2: the radius \"%3\" is not a distance in metres; none is used")
                                   .arg(row.line).arg(stopLabel(stop, names)).arg(r);
            else
                stops[k].radius = *radius;
        }
    }
    // If the highest stop named is 7, seven entries remain, including those without a position.
    if (stopCount < 0)
        stops.resize(std::size_t(highest));
    stops_ = std::move(stops);
    lineProblems_ = rowProblems;
    // A stop whose position could not be read appears twice: once for its row and once as having
    // no position.
    problems_ = rowProblems + check(stops_, names);
    return true;
}

std::vector<StopPositions::Finding> StopPositions::findings(const std::vector<StopPosition>& stops)
{
    std::vector<Finding> found;
    const GeoPoint* previous = nullptr;
    int previousStop = 0;
    for (std::size_t k = 0; k < stops.size(); ++k) {
        const int stop = int(k + 1);
        const auto& p = stops[k].point;
        if (!p) {
            found.push_back({Finding::Kind::Missing, stop, 0});
            continue;
        }
        if (!p->valid()) {
            found.push_back({Finding::Kind::OutOfRange, stop, 0});
            continue;
        }
        // Distance is judged only between direct neighbours with valid positions. With stop 2
        // missing, stops 1 and 3 are not compared, since a longer way between them is to be
        // expected.
        if (previous && previousStop == stop - 1) {
            const double d = GeoDistance::metres(*previous, *p);
            if (d > kMaxGap)
                found.push_back({Finding::Kind::FarApart, stop, d});
        }
        previous = &*p;
        previousStop = stop;
    }
    return found;
}

QStringList StopPositions::check(const std::vector<StopPosition>& stops, const QStringList& names)
{
    QStringList problems;
    for (const Finding& f : findings(stops)) {
        switch (f.kind) {
        case Finding::Kind::Missing:
            problems << QStringLiteral("%1 has no position").arg(stopLabel(f.stop, names));
            break;
        case Finding::Kind::OutOfRange: {
            // This finding arises only for a stop that has a point, so it can be dereferenced.
            const GeoPoint& p = *stops[std::size_t(f.stop - 1)].point;
            problems << QStringLiteral("%1: the position %2, %3 is out of range (latitude -90 to 90, longitude -180 to 180)")
                            .arg(stopLabel(f.stop, names)).arg(p.lat, 0, 'g', 12).arg(p.lon, 0, 'g', 12);
            break;
        }
        case Finding::Kind::FarApart:
            problems << QStringLiteral("%1 and %2 are %3 km apart (more than %4 km)")
                            .arg(stopLabel(f.stop - 1, names), stopLabel(f.stop, names))
                            .arg(f.metres / 1000, 0, 'f', 1).arg(kMaxGap / 1000, 0, 'f', 0);
            break;
        }
    }
    return problems;
}

QByteArray StopPositions::write(const std::vector<StopPosition>& stops)
{
    // The radius column is written only if a stop with a position has a radius; a radius without a
    // position is not saved.
    bool radius = false;
    for (const auto& s : stops)
        radius = radius || (s.point && s.radius > 0);
    QByteArray out = radius ? "stop,lat,lon,radius_m\n" : "stop,lat,lon\n";
    for (std::size_t k = 0; k < stops.size(); ++k) {
        const auto& s = stops[k];
        if (!s.point)
            continue;
        // Rows carry the stop's own number, so leaving out stop 2 still writes stop 3 as 3.
        out += QByteArray::number(qulonglong(k + 1)) + ',' + decimal(s.point->lat) + ',' + decimal(s.point->lon);
        if (radius)
            out += ',' + (s.radius > 0 ? decimal(s.radius) : QByteArray());
        out += '\n';
    }
    return out;
}
