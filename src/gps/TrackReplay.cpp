/*
 * Replays a track as a chain of single shots: start() finds the point to begin with, and play()
 * emits one fix, works out when the next is due and arms the timer for itself until the points run
 * out. The progress lives in next_, the point to play, and playedMs_, the scheduled time reached
 * so far. parseStart() turns the user's text into the startMs offset that the constructor takes,
 * and needs the loaded track to check it.
 */
#include "gps/TrackReplay.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

#include "console/SequenceTimer.h"

TrackReplay::TrackReplay(Track track, QString name, double rate, qint64 startMs, SequenceTimer& timer, QObject* parent)
    : PositionSource(parent), track_(std::move(track)), name_(std::move(name)), rate_(rate > 0 ? rate : 1),
      startMs_(startMs), timer_(timer)
{
}

void TrackReplay::start()
{
    if (track_.points.empty()) {
        Q_EMIT finished();
        return;
    }
    if (track_.skipped)
        Q_EMIT note(QStringLiteral("%1: %2").arg(name_, track_.summary()));
    // The place at the start is the last point at or before it.
    const qint64 from = track_.points.front().timeMs + startMs_;
    next_ = 0;
    // With points at 0 and 10000 ms and a start of 4000, next_ stays 0: the first place is given
    // at once and the second is due 6000 ms later at rate 1.
    while (next_ + 1 < track_.points.size() && track_.points[next_ + 1].timeMs <= from)
        ++next_;
    playedMs_ = 0;
    timer_.singleShot(0, this, [this] { play(); });
}

void TrackReplay::play()
{
    const qint64 from = track_.points.front().timeMs + startMs_;
    const TrackPoint& p = track_.points[next_];
    Q_EMIT fix(p.position, p.timeMs);
    if (++next_ >= track_.points.size()) {
        Q_EMIT finished();
        return;
    }
    // Due times from the start, rounded once each, so rounding never adds up.
    const qint64 due = std::llround(double(track_.points[next_].timeMs - from) / rate_);
    // The wait is the difference between two due times. At rate 2, points at 0, 1000 and 3000 ms
    // are due at 0, 500 and 1500, so the waits are 500 and 1000.
    const qint64 wait = std::max<qint64>(0, due - playedMs_);
    playedMs_ = std::max(playedMs_, due);
    // The cap at one day keeps the wait within an int. playedMs_ has already moved by the full
    // gap, so the waits after it are not changed by the cap.
    timer_.singleShot(int(std::min<qint64>(wait, 24LL * 3600 * 1000)), this, [this] { play(); });
}

bool TrackReplay::parseStart(const QString& text, const Track& track, qint64* startMs, QString* error)
{
    auto fail = [error, &text](const QString& why) {
        if (error)
            *error = QStringLiteral("--gps-start \"%1\": %2").arg(text, why);
        return false;
    };
    const QString t = text.trimmed();
    *startMs = 0;
    if (t.isEmpty() || track.points.empty())
        return true;
    const qint64 first = track.points.front().timeMs;
    const qint64 length = track.points.back().timeMs - first;
    qint64 offset = 0;
    static const QRegularExpression seconds(QStringLiteral("^\\+?(\\d+(?:\\.\\d+)?)s?$"));
    // The leading plus is captured because it alone tells an offset from a time of day when the
    // text has colons.
    static const QRegularExpression clock(QStringLiteral("^(\\+)?(?:(\\d+):)?(\\d{1,2}):(\\d{2}(?:\\.\\d+)?)$"));
    if (const auto m = seconds.match(t); m.hasMatch()) {
        offset = std::llround(m.captured(1).toDouble() * 1000);
    } else if (const auto c = clock.match(t); c.hasMatch()) {
        const bool relative = !c.captured(1).isEmpty();
        const bool threeParts = !c.captured(2).isEmpty();
        const qint64 a = c.captured(2).toLongLong(), b = c.captured(3).toLongLong();
        const double s = c.captured(4).toDouble();
        if (s >= 60 || (threeParts && b >= 60))
            return fail(QStringLiteral("minutes and seconds go to 59"));
        if (relative) {
            // "+1:30" has no first group, so b is 1 and s is 30: 60000 + 30000 = 90000 ms.
            // "+0:01:30" comes to the same.
            offset = std::llround(((threeParts ? a * 60 : 0) + b) * 60000.0 + s * 1000);
        } else {
            // A time of day: hours and minutes, with seconds when three parts are given.
            const qint64 h = threeParts ? a : b;
            const double m = threeParts ? double(b) : s;
            const double sec = threeParts ? s : 0;
            if (h > 23 || (!threeParts && m >= 60))
                return fail(QStringLiteral("not a time of day"));
            const qint64 tod = std::llround((h * 3600 + m * 60 + sec) * 1000);
            const qint64 day = 86400000;
            qint64 at = (first / day) * day + tod;
            // Division rounds towards zero, so for a time before 1970 that is not midnight the day
            // found is one too late.
            if (first < 0 && first % day)
                at -= day;
            // A time of day earlier than the first point means the next day: on a track from
            // 23:50, "00:10" is an offset of 20 minutes.
            if (at < first)
                at += day;
            offset = at - first;
        }
    } else {
        const QDateTime at = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (!at.isValid())
            return fail(QStringLiteral("not an offset (+SECONDS, +M:SS, +H:MM:SS), a time of day (HH:MM:SS) "
                                       "or a moment (2024-05-01T09:12:30Z)"));
        offset = at.toMSecsSinceEpoch() - first;
    }
    // Both ends are allowed; an offset equal to the length plays just the last point.
    if (offset < 0 || offset > length)
        return fail(QStringLiteral("not within the track, which lasts %1 s from %2")
                        .arg(double(length) / 1000, 0, 'f', 1)
                        .arg(QDateTime::fromMSecsSinceEpoch(first, Qt::UTC).toString(Qt::ISODate)));
    *startMs = offset;
    return true;
}
