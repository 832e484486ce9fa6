/*
 * Turns a layout text with placeholders into a list of pieces once, then fills those pieces with
 * the values of one stop as often as needed. parse() settles names and widths, so expand() has no
 * failure path. setDate() and setTime() split the raw strings into numbers beforehand; expand()
 * prints from those numbers when they are known, and otherwise prints the raw text or nothing.
 * maxChars() walks the same pieces without values, so its figures must stay in step with what
 * expand() writes.
 */
#include "preview/TicketTemplate.h"

#include <QRegularExpression>

namespace {

struct FieldName {
    const char* name;
    TicketTemplate::Field field;
    bool numeric;
};

// The numeric flag decides whether a width may follow the name: {number:3} is accepted,
// {company:3} refused. A new field needs a row here and a case in expand(); maxChars() counts it
// as a full-length number unless given its own case.
constexpr FieldName kFields[] = {
    {"stop", TicketTemplate::Field::Stop, false},
    {"number", TicketTemplate::Field::Number, true},
    {"stopNo", TicketTemplate::Field::StopNo, true},
    {"route", TicketTemplate::Field::Route, true},
    {"company", TicketTemplate::Field::Company, false},
    {"date", TicketTemplate::Field::Date, false},
    {"year", TicketTemplate::Field::Year, true},
    {"yy", TicketTemplate::Field::Year2, true},
    {"month", TicketTemplate::Field::Month, true},
    {"day", TicketTemplate::Field::Day, true},
    {"time", TicketTemplate::Field::Time, false},
    {"hour", TicketTemplate::Field::Hour, true},
    {"minute", TicketTemplate::Field::Minute, true},
    {"second", TicketTemplate::Field::Second, true},
};

constexpr int kMaxPad = 9;

QString number(int value, int width)
{
    // A width of 0 leaves the number as it is; 7 with width 3 gives "007".
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

QString two(int value)
{
    return number(value, 2);
}

// The first n characters, never half a surrogate pair.
QString capped(const QString& text)
{
    qsizetype n = TicketTemplate::kMaxFreeTextChars;
    if (text.size() <= n)
        return text;
    // The limit counts UTF-16 units. When the 40th unit opens a surrogate pair, its other half
    // would be cut off, so the text ends after 39.
    if (text[n - 1].isHighSurrogate())
        --n;
    return text.left(n);
}

} // namespace

void TicketValues::setDate(const QString& text)
{
    dateText = text;
    // Cleared before matching, so an unreadable date can't leave the parts of an earlier one
    // behind.
    year = month = day = 0;
    static const QRegularExpression mdy(QStringLiteral("^(\\d{1,2})-(\\d{1,2})-(\\d{4})$"));
    static const QRegularExpression ymd(QStringLiteral("^(\\d{4})/(\\d{1,2})/(\\d{1,2})$"));
    int y = 0, m = 0, d = 0;
    if (auto r = mdy.match(text); r.hasMatch()) {
        m = r.captured(1).toInt();
        d = r.captured(2).toInt();
        y = r.captured(3).toInt();
    } else if (auto r2 = ymd.match(text); r2.hasMatch()) {
        y = r2.captured(1).toInt();
        m = r2.captured(2).toInt();
        d = r2.captured(3).toInt();
    } else {
        return;
    }
    // Year 0 is refused because expand() reads a year of 0 as an unknown date. The three parts are
    // stored together or not at all.
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > 31)
        return;
    year = y;
    month = m;
    day = d;
}

void TicketValues::setTime(const QString& text)
{
    timeText = text;
    // Unknown is -1 here, since 0 is a real hour, minute and second.
    hour = minute = second = -1;
    static const QRegularExpression hms(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    const auto r = hms.match(text);
    if (!r.hasMatch())
        return;
    const int h = r.captured(1).toInt();
    const int m = r.captured(2).toInt();
    // For "08:15" the third group is empty and the seconds become 0, so a time that was read has
    // all its parts known.
    const int s = r.captured(3).isEmpty() ? 0 : r.captured(3).toInt();
    if (h > 23 || m > 59 || s > 59)
        return;
    hour = h;
    minute = m;
    second = s;
}

// Plain characters gather in literal and are flushed before each field and at the end, so pieces_
// keeps the order of the text and holds no empty literals. "{month}月" becomes a Month piece, then
// a literal.
std::optional<TicketTemplate> TicketTemplate::parse(const QString& text, QString* error)
{
    TicketTemplate t;
    QString literal;
    auto flush = [&] {
        if (!literal.isEmpty()) {
            t.pieces_.push_back(Piece{Field::Literal, literal, 0});
            literal.clear();
        }
    };
    auto fail = [&](const QString& why) -> std::optional<TicketTemplate> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('}')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('}')) {
                literal += c;
                ++i;
                continue;
            }
            return fail(QStringLiteral("「}」が単独で現れています（「}}」と書いてください）"));
        }
        if (c != QLatin1Char('{')) {
            literal += c;
            continue;
        }
        // Tested before looking for a closing brace, or "{{" would start a field. "{{a}}" prints
        // as "{a}".
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('{')) {
            literal += c;
            ++i;
            continue;
        }
        // The nearest closing brace ends the field. "{number:3}" gives the field "number:3", the
        // name "number" and the width 3.
        const qsizetype close = text.indexOf(QLatin1Char('}'), i + 1);
        if (close < 0)
            return fail(QStringLiteral("「{」が閉じていません"));
        const QString field = text.mid(i + 1, close - i - 1);
        const qsizetype colon = field.indexOf(QLatin1Char(':'));
        const QString name = colon < 0 ? field : field.left(colon);
        const FieldName* found = nullptr;
        for (const FieldName& f : kFields)
            if (name == QLatin1String(f.name))
                found = &f;
        if (!found)
            return fail(QStringLiteral("不明な差し込み項目 {%1}").arg(name));
        int width = 0;
        if (colon >= 0) {
            bool ok = false;
            // A missing or non-numeric width, as in "{number:}", fails through ok. A written 0 is
            // refused too, because width 0 in a piece means no padding.
            width = field.mid(colon + 1).toInt(&ok);
            if (!found->numeric || !ok || width < 1 || width > kMaxPad)
                return fail(QStringLiteral("差し込み項目 {%1} の桁数指定が不正です").arg(field));
        }
        flush();
        t.pieces_.push_back(Piece{found->field, {}, width});
        // The loop's own increment then steps past the closing brace.
        i = close;
    }
    flush();
    return t;
}

QString TicketTemplate::expand(const TicketValues& v) const
{
    QString out;
    for (const Piece& p : pieces_) {
        switch (p.field) {
        case Field::Literal: out += p.literal; break;
        case Field::Stop: out += capped(v.stopName); break;
        case Field::Company: out += capped(v.company); break;
        case Field::Number: out += number(v.ticketNumber, p.width); break;
        case Field::StopNo: out += number(v.stopNo, p.width); break;
        case Field::Route: out += number(v.route, p.width); break;
        case Field::Date:
            // The year alone stands for the whole date because setDate() sets all the parts
            // together. 5 March 2024 prints as 2024/03/05.
            out += v.year ? QStringLiteral("%1/%2/%3").arg(v.year).arg(two(v.month), two(v.day)) : capped(v.dateText);
            break;
        case Field::Year: if (v.year) out += number(v.year, p.width); break;
        // Two digits unless a width is given, so 2005 prints as "05" and not "5"; {yy:1} gives
        // "5".
        case Field::Year2: if (v.year) out += number(v.year % 100, p.width ? p.width : 2); break;
        case Field::Month: if (v.month) out += number(v.month, p.width); break;
        case Field::Day: if (v.day) out += number(v.day, p.width); break;
        case Field::Time:
            // The seconds are left out: 08:15:30 prints as 08:15. An unread time prints its raw
            // text, while the single parts below print nothing.
            out += v.hour >= 0 ? QStringLiteral("%1:%2").arg(two(v.hour), two(v.minute)) : capped(v.timeText);
            break;
        case Field::Hour: if (v.hour >= 0) out += number(v.hour, p.width); break;
        case Field::Minute: if (v.minute >= 0) out += number(v.minute, p.width); break;
        case Field::Second: if (v.second >= 0) out += number(v.second, p.width); break;
        }
    }
    return out;
}

// An upper bound, not an exact length: each piece adds its longest possible output, or its padding
// width if that is larger. A 16-bit number needs up to 6 characters, as in -32768.
int TicketTemplate::maxChars() const
{
    int n = 0;
    for (const Piece& p : pieces_) {
        switch (p.field) {
        case Field::Literal: n += int(p.literal.size()); break;
        // A date or time counts in full because it may fall back to its raw text, which capped()
        // cuts at the same limit.
        case Field::Stop: case Field::Company: case Field::Date: case Field::Time: n += kMaxFreeTextChars; break;
        // The ticket and stop numbers are 16-bit, the date's and time's parts a few digits.
        case Field::Number: case Field::StopNo: n += std::max(6, p.width); break;
        case Field::Year: n += std::max(4, p.width); break;
        case Field::Year2: case Field::Month: case Field::Day: case Field::Hour: case Field::Minute:
        case Field::Second: n += std::max(2, p.width); break;
        // Reached by Route, a full int: -2147483648 takes 11 characters.
        default: n += std::max(kMaxNumberChars, p.width); break;
        }
    }
    return n;
}

bool TicketTemplate::uses(Field f) const
{
    for (const Piece& p : pieces_)
        if (p.field == f)
            return true;
    return false;
}

// True for the whole date or any single part of it, so a new date field has to be added here as
// well.
bool TicketTemplate::usesDate() const
{
    return uses(Field::Date) || uses(Field::Year) || uses(Field::Year2) || uses(Field::Month)
        || uses(Field::Day);
}

bool TicketTemplate::usesTime() const
{
    return uses(Field::Time) || uses(Field::Hour) || uses(Field::Minute) || uses(Field::Second);
}
