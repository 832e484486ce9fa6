// GPX track points: <trkpt lat=".." lon=".."><time>ISO 8601</time></trkpt>, in any
// namespace (GPX 1.0 and 1.1 name the same elements).
#include <QDateTime>
#include <QIODevice>
#include <QXmlStreamReader>

#include "gps/Track.h"

namespace {

// A missing attribute reads as empty text, which does not convert, so it gives nullopt just like a
// malformed number.
std::optional<double> coordinate(const QXmlStreamAttributes& attributes, QLatin1StringView name)
{
    bool ok = false;
    const double v = attributes.value(name).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// The longest text of a <time> read; anything longer is not a time.
constexpr qsizetype kMaxTimeText = 64;

} // namespace

// Streams the file and adds each usable point to the track. A point that cannot be used is
// recorded through track.skip() with its line and does not stop the reading. The result is false
// for a file that is not GPX, has too many points or yields none; error may be null.
bool TrackFile::readGpx(QIODevice& device, Track& track, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    QXmlStreamReader xml(&device);
    bool root = false;
    int untimed = 0;
    int trkpts = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (!root) {
            if (xml.name() != u"gpx")
                return fail(QStringLiteral("line %1: not a GPX file (the first element is <%2>, not <gpx>)")
                                .arg(xml.lineNumber()).arg(xml.name()));
            root = true;
            continue;
        }
        // Enclosing elements are simply passed through, so the points of all segments join into
        // one track in file order.
        if (xml.name() != u"trkpt")
            continue;
        ++trkpts;
        // Taken before the children are read, so that messages point to the start of the point and
        // not to its end.
        const qint64 line = xml.lineNumber();
        const auto lat = coordinate(xml.attributes(), QLatin1StringView("lat"));
        const auto lon = coordinate(xml.attributes(), QLatin1StringView("lon"));
        QString time;
        bool longTime = false;
        // The point's children; only <time> matters, others are skipped whole.
        while (xml.readNextStartElement()) {
            // The test for empty text lets a later <time> count when an earlier one was empty or
            // too long.
            if (xml.name() == u"time" && time.isEmpty()) {
                time = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                if (time.size() > kMaxTimeText) {
                    longTime = true;
                    time.clear();
                }
            } else {
                xml.skipCurrentElement();
            }
        }
        // A point cut off by an XML error is not added, even if its time was already read; the
        // error is dealt with after the loop.
        if (xml.hasError())
            break;
        if (!lat || !lon || !GeoPoint{*lat, *lon}.valid()) {
            track.skip(line, QStringLiteral("the point has no valid lat and lon"));
            continue;
        }
        if (time.isEmpty()) {
            // An overlong time counts here too. The total is compared with trkpts at the end: five
            // points, all five untimed, get the message about missing times, while four untimed
            // and one with bad coordinates get the general one.
            ++untimed;
            track.skip(line, longTime ? QStringLiteral("the time is not a time") : QStringLiteral("the point has no time"));
            continue;
        }
        const QDateTime at = QDateTime::fromString(time, Qt::ISODateWithMs);
        if (!at.isValid()) {
            track.skip(line, QStringLiteral("\"%1\" is not a time (ISO 8601, e.g. 2024-05-01T09:12:00Z)").arg(time));
            continue;
        }
        if (!track.add({at.toMSecsSinceEpoch(), {*lat, *lon}}, line))
            return fail(QStringLiteral("more than %1 track points; split the track").arg(Track::kMaxPoints));
    }
    // How far the reading got decides the outcome: an error before the root means it is not GPX,
    // one before any usable point is a failure, and a later one still counts as success.
    if (xml.hasError()) {
        const QString where = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
        if (!root)
            return fail(QStringLiteral("not a GPX file (%1)").arg(where));
        if (track.points.empty())
            return fail(QStringLiteral("the file is not well-formed XML before any usable point (%1)").arg(where));
        // A logger stopped mid-write: the points before the break are the ride.
        track.skip(xml.lineNumber(), QStringLiteral("the file ends early (%1); the points before it are used")
                                         .arg(xml.errorString()));
        return true;
    }
    if (!root)
        return fail(QStringLiteral("not a GPX file (no <gpx> element)"));
    if (track.points.empty()) {
        if (trkpts == 0)
            return fail(QStringLiteral("the file has no track points (<trkpt>)"));
        if (untimed == trkpts)
            return fail(QStringLiteral("the track points have no times (<time>): a ride cannot be replayed without them"));
        return fail(QStringLiteral("no track point can be used (%1)").arg(track.summary()));
    }
    return true;
}
