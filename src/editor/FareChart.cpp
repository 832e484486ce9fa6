/*
 * Moves fares between the triangular chart and the stop records of a route. A chart comes from a
 * distance rule, from CSV text or from existing stops, and goes back into stops through writeInto.
 * Chart cells are addressed by stop position from 0, while a record's Data is addressed by ticket
 * number from 1, so both directions translate through the SeiriNum of the boarding stop. Tickets
 * outside 1..kMaxTickets have no column: their fares are dropped on writing and read back as 0.
 */
#include "editor/FareChart.h"

#include <cmath>
#include <limits>

#include "core/Cp932.h"
#include "core/CsvReader.h"

namespace {

// The limits are compared while the value is still a double, because casting an out-of-range
// double to an integer is undefined. 40000.0 gives 32767.
std::int16_t clampInt16(double v)
{
    if (v <= std::numeric_limits<std::int16_t>::min())
        return std::numeric_limits<std::int16_t>::min();
    if (v >= std::numeric_limits<std::int16_t>::max())
        return std::numeric_limits<std::int16_t>::max();
    return std::int16_t(v);
}

bool allEmpty(const QStringList& fields)
{
    for (const QString& f : fields)
        if (!f.trimmed().isEmpty())
            return false;
    return true;
}

// Reads into an int first so that the range test sees the true number: 40000 is refused instead of
// wrapping to -25536. value is untouched on failure.
bool parseFare(const QString& field, std::int16_t& value)
{
    bool ok = false;
    const int v = field.trimmed().toInt(&ok, 10);
    if (!ok || v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
        return false;
    value = std::int16_t(v);
    return true;
}

// Scans every stop, since ticket numbers need not rise along the route. Gives 0 when no stop has a
// usable ticket, and then writeInto clears nothing.
int highestTicket(const std::vector<StopRecord>& stops)
{
    int n = 0;
    for (const StopRecord& s : stops)
        if (s.SeiriNum >= 1 && s.SeiriNum <= FareChart::kMaxTickets && s.SeiriNum > n)
            n = s.SeiriNum;
    return n;
}

} // namespace

std::int16_t FareChart::ruleFare(int steps, int base, double perStep)
{
    // The first step costs base alone, and steps below 1 count as the first. With base 200 and
    // perStep 22.5, three steps give 245, then floor(24.5 + 0.5) * 10 = 250.
    const double raw = double(base) + perStep * double(std::max(0, steps - 1));
    // Clamping comes after rounding, so a fare at the limit may not be a multiple of 10: 32766
    // rounds to 32770 and ends as 32767.
    return clampInt16(std::floor(raw / 10.0 + 0.5) * 10.0);
}

FareChart FareChart::fromRule(const QStringList& names, int base, double perStep)
{
    FareChart chart;
    chart.rows.resize(std::size_t(names.size()));
    for (int s = 0; s < names.size(); ++s) {
        Row& row = chart.rows[std::size_t(s)];
        row.name = names.at(s);
        row.fares.resize(std::size_t(s));
        // Neighbouring stops are one step apart, so the last fare in each row is the rounded base.
        for (int j = 0; j < s; ++j)
            row.fares[std::size_t(j)] = ruleFare(s - j, base, perStep);
    }
    return chart;
}

bool FareChart::readCsv(const QByteArray& csv, FareChart& out, QString* error)
{
    out.rows.clear();
    // Every failure goes through here, so a caller never sees the rows read before the bad line.
    auto fail = [error, &out](const QString& why) {
        out.rows.clear();
        if (error)
            *error = why;
        return false;
    };

    QString text;
    QString why;
    if (!CsvReader::decodeUtf8(csv, text, why))
        return fail(why);

    CsvReader reader(text);
    CsvRow row;
    while (reader.next(row, why)) {
        // The message is checked before the row is used, as a row can be returned together with an
        // error.
        if (!why.isEmpty())
            return fail(why);
        if (row.blank)
            continue;
        QStringList fields = row.fields();
        if (allEmpty(fields))
            continue;
        // The name field stays even when it is empty, so fields.at(0) below is valid. A fare left
        // out at the end of a line is trimmed too and shows up as a wrong count, not as a missing
        // fare.
        while (fields.size() > 1 && fields.last().trimmed().isEmpty())
            fields.removeLast();

        // Counts stops kept so far, not file lines; skipped lines take no number, which is why
        // messages give both.
        const int s = out.stopCount() + 1;   // the stop this line is, 1-based
        if (s > FareTable::kRows)
            return fail(QStringLiteral("line %1: more than %2 stops").arg(row.line).arg(FareTable::kRows));

        Row stop;
        stop.name = fields.at(0);
        const QStringList bad = Cp932::unencodable(stop.name);
        if (!bad.isEmpty())
            return fail(QStringLiteral("line %1: the name \"%2\" has characters that Shift_JIS cannot hold: %3")
                            .arg(row.line).arg(stop.name, bad.join(QStringLiteral(" "))));
        // The limit is on encoded bytes, not characters: 32768 two-byte characters are already too
        // many.
        if (Cp932::encode(stop.name).size() > std::numeric_limits<std::uint16_t>::max())
            return fail(QStringLiteral("line %1: the name is longer than 65535 bytes").arg(row.line));

        const int given = int(fields.size()) - 1;
        if (given != s - 1) {
            if (s == 1)
                return fail(QStringLiteral("line %1: the first stop \"%2\" takes no fares (the line is the name "
                                           "alone), it has %3")
                                .arg(row.line).arg(stop.name).arg(given));
            return fail(QStringLiteral("line %1: stop %2 \"%3\" needs %4 (from tickets 1 to %5), it has %6")
                            .arg(row.line).arg(s).arg(stop.name)
                            .arg(s == 2 ? QStringLiteral("1 fare") : QStringLiteral("%1 fares").arg(s - 1))
                            .arg(s - 1).arg(given));
        }
        // given equals s - 1 here, so the last stop that passes is number kMaxTickets + 1. Its own
        // ticket needs no column because nobody rides on from it.
        if (given > kMaxTickets)
            return fail(QStringLiteral("line %1: stop %2 needs fares from %3 tickets; a stop holds at most %4 "
                                       "(data columns 1 to %4)")
                            .arg(row.line).arg(s).arg(given).arg(kMaxTickets));
        stop.fares.resize(std::size_t(given));
        for (int k = 1; k <= given; ++k) {
            const QString& field = fields.at(k);
            // Only gaps before the last filled field get here, as in "C,,200", where ticket 1 is
            // missing.
            if (field.trimmed().isEmpty())
                return fail(QStringLiteral("line %1: stop %2 \"%3\": the fare from ticket %4 is missing")
                                .arg(row.line).arg(s).arg(stop.name).arg(k));
            if (!parseFare(field, stop.fares[std::size_t(k - 1)]))
                return fail(QStringLiteral("line %1: stop %2 \"%3\": the fare from ticket %4, \"%5\", is not an "
                                           "integer from -32768 to 32767")
                                .arg(row.line).arg(s).arg(stop.name).arg(k).arg(field));
        }
        out.rows.push_back(std::move(stop));
    }
    if (out.rows.empty())
        return fail(QStringLiteral("the chart has no stops"));
    return true;
}

std::vector<StopRecord> FareChart::records() const
{
    std::vector<StopRecord> stops(rows.size());
    for (std::size_t s = 0; s < rows.size(); ++s) {
        stops[s].Chimei = rows[s].name;
        stops[s].SeiriNum = std::int16_t(s + 1);
    }
    // Ticket numbers must be set before this call, because writeInto chooses the columns by them.
    // The third of three stops gets its fares in Data[1] and Data[2].
    writeInto(stops);
    return stops;
}

void FareChart::writeInto(std::vector<StopRecord>& stops) const
{
    const int n = highestTicket(stops);
    const std::size_t count = std::min(stops.size(), rows.size());
    for (std::size_t s = 0; s < count; ++s) {
        StopRecord& stop = stops[s];
        // Clears the columns in use first, so that old fares from tickets issued at this stop or
        // later do not survive. With tickets 1 to 4, the second stop keeps only Data[1].
        for (int k = 1; k <= n; ++k)
            stop.Data[std::size_t(k)] = 0;
        const Row& row = rows[s];
        // rows is public and may hold short rows, hence the second bound. When two earlier stops
        // share a ticket, the later one overwrites the column.
        for (std::size_t j = 0; j < s && j < row.fares.size(); ++j) {
            const int ticket = stops[j].SeiriNum;
            if (ticket >= 1 && ticket <= kMaxTickets)
                stop.Data[std::size_t(ticket)] = row.fares[j];
        }
    }
}

FareChart FareChart::fromStops(const std::vector<StopRecord>& stops)
{
    FareChart chart;
    chart.rows.resize(stops.size());
    for (std::size_t s = 0; s < stops.size(); ++s) {
        Row& row = chart.rows[s];
        row.name = stops[s].Chimei;
        row.fares.resize(s);
        for (std::size_t j = 0; j < s; ++j) {
            const int ticket = stops[j].SeiriNum;
            // Stops sharing a ticket read the same column, so their cells show the same fare even
            // if the chart once written had two.
            row.fares[j] = (ticket >= 1 && ticket <= kMaxTickets) ? stops[s].Data[std::size_t(ticket)] : 0;
        }
    }
    return chart;
}

int FareChart::ticketColumn(const StopRecord& from)
{
    // 0 can stand for "no column" because ticket columns start at 1.
    return from.SeiriNum >= 1 && from.SeiriNum <= kMaxTickets ? from.SeiriNum : 0;
}

QString FareChart::cellText(std::int16_t value)
{
    return value == -1 ? QStringLiteral("なし") : QString::number(value);
}

bool FareChart::parseCellText(const QString& text, std::int16_t& value, QString* error)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        value = 0;
        return true;
    }
    // A lone sign must be caught before the number is parsed, since it is not an integer by
    // itself.
    if (t == u"なし" || t == u"-" || t == u"−" || t == u"－") {
        value = -1;
        return true;
    }
    QString normal = t;
    // Full-width and mathematical minus signs become ASCII, so "－50" is read as -50. The error
    // below still quotes the text as typed.
    normal.replace(u'−', u'-').replace(u'－', u'-');
    if (parseFare(normal, value))
        return true;
    if (error)
        *error = QStringLiteral("「%1」は -32768 から 32767 までの整数ではありません (「なし」は -1)").arg(t);
    return false;
}
