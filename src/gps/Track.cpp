/*
 * Collects timed positions into a track and opens a track file for the reader that suits its
 * format. add() compares each point with the last one kept, which is what holds the times strictly
 * increasing, and skip() keeps the count and reasons that summary() words for the user.
 */
#include "gps/Track.h"

#include <QFile>

bool Track::add(const TrackPoint& point, qint64 line)
{
    if (!points.empty()) {
        if (point.timeMs == points.back().timeMs)
            return true;   // the same moment again (another sentence of one fix)
        if (point.timeMs < points.back().timeMs) {
            skip(line, QStringLiteral("the time goes back"));
            return true;
        }
    }
    // Tested after the two checks above, so a full track still returns true for a repeated or
    // backward point; false means a new point found no room.
    if (qsizetype(points.size()) >= kMaxPoints)
        return false;
    points.push_back(point);
    return true;
}

QString Track::summary() const
{
    QString text = QStringLiteral("%1 points").arg(points.size());
    // With 7 skipped, the five named reasons are followed by "; ...".
    if (skipped)
        text += QStringLiteral(", %1 skipped (%2%3)").arg(skipped).arg(skips.join(QStringLiteral("; ")),
                                                                   skipped > skips.size() ? QStringLiteral("; ...") : QString());
    return text;
}

bool TrackFile::read(const QString& path, Track& track, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.size() > Track::kMaxBytes) {
        if (error)
            *error = QStringLiteral("%1: larger than %2 MB, not read as a track").arg(path).arg(Track::kMaxBytes >> 20);
        return false;
    }
    Format format;
    const QString lower = path.toLower();
    if (lower.endsWith(QStringLiteral(".gpx")))
        format = Format::Gpx;
    else if (lower.endsWith(QStringLiteral(".nmea")))
        format = Format::Nmea;
    else {
        // peek() leaves the bytes unread, so the chosen reader still starts at the beginning of
        // the file.
        const QByteArray head = file.peek(4096).trimmed();
        format = head.startsWith('<') || head.startsWith("\xEF\xBB\xBF<") ? Format::Gpx : Format::Nmea;
    }
    QString why;
    const bool ok = format == Format::Gpx ? readGpx(file, track, &why) : readNmea(file, track, &why);
    if (!ok && error)
        *error = QStringLiteral("%1: %2").arg(path, why);
    return ok;
}
