// NMEA 0183 logs: $..RMC (time, status, position, date) and $..GGA (time, position,
// fix quality) of any talker; other sentences are passed over. A fix whose
// sentences share a time is one point.
#include <QDate>
#include <QIODevice>
#include <optional>

#include "gps/Track.h"

namespace {

// NMEA allows 82 characters; longer lines are not sentences.
constexpr qsizetype kMaxLine = 256;
constexpr qint64 kDayMs = 86400000;

// One sentence's fix. A GGA has no date, so its day stays empty until readNmea() derives it from
// its neighbours.
struct Epoch {
    qint64 line = 0;
    qint64 timeOfDay = 0;      // ms
    std::optional<qint64> day; // days since 1970-01-01, from RMC's date
    GeoPoint position;
};

int hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<qint64> timeOfDay(const QByteArray& f)
{
    // hhmmss or hhmmss.sss
    if (f.size() < 6)
        return std::nullopt;
    // The arithmetic below subtracts '0' from these six characters, so each must be a digit.
    for (int i = 0; i < 6; ++i)
        if (f[i] < '0' || f[i] > '9')
            return std::nullopt;
    const int h = (f[0] - '0') * 10 + (f[1] - '0');
    const int m = (f[2] - '0') * 10 + (f[3] - '0');
    const int s = (f[4] - '0') * 10 + (f[5] - '0');
    // Second 60 is let through for leap seconds: 235960 gives 86400000 ms, the same as midnight of
    // the next day.
    if (h > 23 || m > 59 || s > 60)
        return std::nullopt;
    qint64 ms = 0;
    if (f.size() > 6) {
        if (f[6] != '.')
            return std::nullopt;
        bool ok = false;
        // The zero in front turns ".25" into "0.25", hence 250 ms, and 123519.25 gives 45319250 in
        // all. A fraction of .9996 rounds to 1000 ms and carries into the next second through the
        // addition.
        const double fraction = QByteArray("0" + f.mid(6)).toDouble(&ok);
        if (!ok)
            return std::nullopt;
        ms = qint64(fraction * 1000 + 0.5);
    }
    return ((h * 60 + m) * 60 + s) * qint64(1000) + ms;
}

// ddmm.mmmm with the hemisphere letter; degrees of longitude have three digits.
std::optional<double> angle(const QByteArray& value, const QByteArray& hemisphere, int degreeDigits, char positive,
                            char negative)
{
    if (value.size() < degreeDigits + 2 || hemisphere.size() != 1)
        return std::nullopt;
    bool okDeg = false, okMin = false;
    const int degrees = value.left(degreeDigits).toInt(&okDeg);
    const double minutes = value.mid(degreeDigits).toDouble(&okMin);
    // toInt() would accept a sign in the degrees, but direction is given by the hemisphere letter
    // alone, so a leading sign is refused.
    if (!okDeg || !okMin || minutes < 0 || minutes >= 60 || value[0] == '-' || value[0] == '+')
        return std::nullopt;
    // 3541.400 with two degree digits is 35 + 41.4 / 60 = 35.69; 13941.500 with three is 139 +
    // 41.5 / 60, about 139.6917.
    const double v = degrees + minutes / 60;
    if (hemisphere[0] == positive)
        return v;
    if (hemisphere[0] == negative)
        return -v;
    return std::nullopt;
}

std::optional<qint64> dayOf(const QByteArray& f)
{
    if (f.size() != 6)
        return std::nullopt;
    bool ok = false;
    const int v = f.toInt(&ok);
    if (!ok)
        return std::nullopt;
    // The digits are ddmmyy read as one number: 010524 becomes 10524, which splits into day 1,
    // month 5 and year 24. The lost leading zero does no harm because the parts are taken from the
    // right.
    const int year = v % 100;
    // Two-digit years: 80-99 are 1980s and 1990s (GPS began in 1980).
    const QDate date(year >= 80 ? 1900 + year : 2000 + year, (v / 100) % 100, v / 10000);
    if (!date.isValid())
        return std::nullopt;
    return date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
}

// Collects one Epoch per sentence that has a fix, in file order. The track is used here only to
// record skipped lines; points are added later, once the days are known.
class Sentences {
public:
    explicit Sentences(Track& track) : track_(track) {}

    void line(qint64 number, QByteArray text);
    std::vector<Epoch> epochs;

private:
    void rmc(qint64 number, const QList<QByteArray>& f);
    void gga(qint64 number, const QList<QByteArray>& f);
    Track& track_;
};

void Sentences::line(qint64 number, QByteArray text)
{
    // The carriage return of a CRLF line has to go, or the checksum would seem to have three
    // characters.
    while (text.endsWith('\r') || text.endsWith(' ') || text.endsWith('\t'))
        text.chop(1);
    if (text.isEmpty())
        return;
    if (!text.startsWith('$')) {
        track_.skip(number, QStringLiteral("not an NMEA sentence"));
        return;
    }
    const qsizetype star = text.lastIndexOf('*');
    // Takes what lies between '$' and '*'. Without a '*' the length of -1 means the rest of the
    // line, and the sentence is accepted with no checksum test.
    QByteArray body = text.mid(1, star < 0 ? -1 : star - 1);
    if (star >= 0) {
        const QByteArray sum = text.mid(star + 1);
        if (sum.size() != 2 || hex(sum[0]) < 0 || hex(sum[1]) < 0) {
            track_.skip(number, QStringLiteral("the checksum is not two hexadecimal digits"));
            return;
        }
        // The checksum is the XOR of the characters in body, written as two hexadecimal digits:
        // "4F" stands for 4 * 16 + 15 = 79.
        unsigned char x = 0;
        for (char c : body)
            x ^= static_cast<unsigned char>(c);
        if (x != hex(sum[0]) * 16 + hex(sum[1])) {
            track_.skip(number, QStringLiteral("the checksum does not match"));
            return;
        }
    }
    const QList<QByteArray> f = body.split(',');
    const QByteArray& id = f[0];
    // Two characters of talker and three of type, so GPRMC and GNRMC are read alike. Other lengths
    // are passed over without being counted as skipped.
    if (id.size() != 5)
        return;
    if (id.endsWith("RMC"))
        rmc(number, f);
    else if (id.endsWith("GGA"))
        gga(number, f);
}

void Sentences::rmc(qint64 number, const QList<QByteArray>& f)
{
    if (f.size() < 10) {
        track_.skip(number, QStringLiteral("RMC with too few fields"));
        return;
    }
    // A receiver without a fix is normal in a log, so the line is not recorded as skipped.
    if (f[2] != "A")
        return;   // no fix at that moment
    const auto tod = timeOfDay(f[1]);
    const auto lat = angle(f[3], f[4], 2, 'N', 'S');
    const auto lon = angle(f[5], f[6], 3, 'E', 'W');
    const auto day = dayOf(f[9]);
    // angle() limits only the minutes, so 95 degrees north passes there and is caught by valid().
    if (!tod || !lat || !lon || !day || !GeoPoint{*lat, *lon}.valid()) {
        track_.skip(number, QStringLiteral("RMC with a time, date or position that cannot be read"));
        return;
    }
    epochs.push_back({number, *tod, day, {*lat, *lon}});
}

void Sentences::gga(qint64 number, const QList<QByteArray>& f)
{
    if (f.size() < 7) {
        track_.skip(number, QStringLiteral("GGA with too few fields"));
        return;
    }
    if (f[6].isEmpty() || f[6] == "0")
        return;   // no fix
    const auto tod = timeOfDay(f[1]);
    const auto lat = angle(f[2], f[3], 2, 'N', 'S');
    const auto lon = angle(f[4], f[5], 3, 'E', 'W');
    if (!tod || !lat || !lon || !GeoPoint{*lat, *lon}.valid()) {
        track_.skip(number, QStringLiteral("GGA with a time or position that cannot be read"));
        return;
    }
    epochs.push_back({number, *tod, std::nullopt, {*lat, *lon}});
}

} // namespace

// Works in two passes: all fixes are collected first, then dated and added to the track, because a
// GGA may precede the first RMC that names a date.
bool TrackFile::readNmea(QIODevice& device, Track& track, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    Sentences sentences(track);
    QByteArray line;
    bool longLine = false;
    qint64 number = 1;
    qint64 read = 0;
    char buffer[65536];
    for (;;) {
        const qint64 n = device.read(buffer, sizeof buffer);
        if (n < 0)
            return fail(device.errorString());
        if (n == 0)
            break;
        read += n;
        // The limit is counted on the bytes as they arrive, so the device need not know its size.
        if (read > Track::kMaxBytes)
            return fail(QStringLiteral("larger than %1 MB, not read as a track").arg(Track::kMaxBytes >> 20));
        for (qint64 i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c == '\n') {
                if (longLine)
                    track.skip(number, QStringLiteral("a line longer than %1 characters").arg(kMaxLine));
                else
                    sentences.line(number, line);
                line.clear();
                longLine = false;
                ++number;
            } else if (!longLine) {
                // Once a line passes kMaxLine its text is dropped up to the next newline, so a
                // file without line breaks cannot make the buffer grow.
                if (line.size() >= kMaxLine) {
                    longLine = true;
                    line.clear();
                } else {
                    line += c;
                }
            }
        }
        // A fix can appear as both RMC and GGA, so twice the point limit is allowed here. This
        // only bounds memory while reading; track.add() decides on the limit itself.
        if (qsizetype(sentences.epochs.size()) > 2 * Track::kMaxPoints + 2)
            return fail(QStringLiteral("more than %1 track points; split the track").arg(Track::kMaxPoints));
    }
    // The last line may have no newline. After a final newline this passes an empty line, which is
    // ignored.
    if (longLine)
        track.skip(number, QStringLiteral("a line longer than %1 characters").arg(kMaxLine));
    else
        sentences.line(number, line);

    // Days: RMC names the date; a GGA takes that of the fix before it (the next day
    // when its time of day wraps), and those before the first date the first date.
    std::vector<Epoch>& epochs = sentences.epochs;
    // The size stands for "no dated fix found", and the loop stops at the first one that has a
    // day.
    std::size_t firstDated = epochs.size();
    for (std::size_t i = 0; i < epochs.size() && firstDated == epochs.size(); ++i)
        if (epochs[i].day)
            firstDated = i;
    const qint64 halfDay = kDayMs / 2;
    if (firstDated < epochs.size()) {
        // Runs backwards so that the following fix already has its day. A GGA at 23:59:59 before
        // an RMC at 00:00:00 is more than half a day later by the clock, so it gets the day
        // before.
        for (std::size_t i = firstDated; i-- > 0;) {
            const Epoch& next = epochs[i + 1];
            epochs[i].day = *next.day - (epochs[i].timeOfDay > next.timeOfDay + halfDay ? 1 : 0);
        }
    } else if (!epochs.empty()) {
        // With no date in the log, days count from 1970-01-01; the intervals between fixes are
        // still right.
        epochs[0].day = 0;
        firstDated = 0;
    }
    // The half-day margin tells midnight from a small step back: 00:00:01 after 23:59:59 moves to
    // the next day, while a fix one second earlier than the last stays on the same day.
    for (std::size_t i = firstDated + 1; i < epochs.size(); ++i) {
        if (epochs[i].day)
            continue;
        const Epoch& previous = epochs[i - 1];
        epochs[i].day = *previous.day + (epochs[i].timeOfDay + halfDay < previous.timeOfDay ? 1 : 0);
    }
    // Each epoch has a day by now, from its own date or from one of the passes above, so it can be
    // dereferenced.
    for (const Epoch& e : epochs) {
        if (!track.add({*e.day * kDayMs + e.timeOfDay, e.position}, e.line))
            return fail(QStringLiteral("more than %1 track points; split the track").arg(Track::kMaxPoints));
    }
    if (track.points.empty()) {
        // Skipped lines mean there was something unreadable, which the summary describes;
        // otherwise the log simply held no fix.
        if (track.skipped)
            return fail(QStringLiteral("no fix can be used (%1)").arg(track.summary()));
        return fail(QStringLiteral("no $GPRMC or $GPGGA sentence with a fix"));
    }
    return true;
}
