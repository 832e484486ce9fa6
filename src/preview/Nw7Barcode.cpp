/*
 * Builds barcode symbols for tickets and turns them into bar and space widths. symbolFor() checks
 * route and stop against the plugin's limits and joins start, data, optional check character and
 * stop; elements() expands such a text into alternating widths, and width() adds them up. The
 * order of kPatterns matters: a character's index there is also its value in the check sum.
 */
#include "preview/Nw7Barcode.h"

#include <numeric>

namespace {

// Bar, space, bar, space, bar, space, bar; 1 = wide.
struct Pattern {
    char c;
    const char* elements;
};

constexpr Pattern kPatterns[] = {
    {'0', "0000011"}, {'1', "0000110"}, {'2', "0001001"}, {'3', "1100000"},
    {'4', "0010010"}, {'5', "1000010"}, {'6', "0100001"}, {'7', "0100100"},
    {'8', "0110000"}, {'9', "1001000"}, {'-', "0001100"}, {'$', "0011000"},
    {':', "1000101"}, {'/', "1010001"}, {'.', "1010100"}, {'+', "0010101"},
    {'A', "0011010"}, {'B', "0101001"}, {'C', "0001011"}, {'D', "0001110"},
};

const char* patternOf(QChar c)
{
    const char16_t u = c.toUpper().unicode();
    for (const Pattern& p : kPatterns)
        if (u == char16_t(p.c))
            return p.elements;
    return nullptr;
}

// Pads with zeros but never cuts: 7 in width 3 gives "007", while 1234 keeps four digits, which
// symbolFor() catches by the total length.
QString digits(long long value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

int Nw7Barcode::value(QChar c)
{
    const char16_t u = c.toUpper().unicode();
    for (int i = 0; i < int(std::size(kPatterns)); ++i)
        if (u == char16_t(kPatterns[i].c))
            return i;
    return -1;
}

// Picks the character that brings the sum of values to a multiple of 16. "A1234567A" sums to 16 +
// 28 + 16 = 60, and 60 % 16 is 12, so the character of value 4, "4", is returned. The outer % 16
// turns 16 into 0 when the sum already is a multiple.
QChar Nw7Barcode::checkCharacter(const QString& startDataStop)
{
    int sum = 0;
    for (QChar c : startDataStop)
        sum += value(c);
    return QLatin1Char(kPatterns[(16 - sum % 16) % 16].c);
}

std::optional<QString> Nw7Barcode::symbolFor(const TicketPlugin& plugin, int route, int stopNo)
{
    const TicketBarcodeSpec& layout = plugin.barcode;
    if (route < 1 || route > plugin.maxRoute || stopNo < plugin.firstStop || stopNo > plugin.lastStop)
        return std::nullopt;
    QString data;
    if (layout.scheme == BarcodeRouteScheme::Serial) {
        data = digits(route, layout.routeDigits);
    } else {
        // The last digit of the route number is the round-trip flag.
        const int flag = route % 10;
        if (flag > 1)
            return std::nullopt;
        // With 3 route and 2 stop digits, route 1231 and stop 7 give "123", "1" and "07"; route
        // 1232 is refused above.
        data = digits(route / 10, layout.routeDigits) + QChar(u'0' + flag);
    }
    data += digits(stopNo, layout.stopDigits);
    if (data.size() != layout.routeDigits + (layout.scheme == BarcodeRouteScheme::Serial ? 0 : 1) + layout.stopDigits)
        return std::nullopt;
    QString symbol = layout.startChar + data;
    if (layout.checkDigit)
        symbol += checkCharacter(symbol + layout.stopChar);
    return symbol + layout.stopChar;
}

std::vector<int> Nw7Barcode::elements(const QString& symbol, int narrow, int wide)
{
    std::vector<int> out;
    for (qsizetype i = 0; i < symbol.size(); ++i) {
        const char* p = patternOf(symbol[i]);
        if (!p)
            return {};
        // Each pattern starts and ends with a bar, so this narrow space between characters keeps
        // bars and spaces alternating.
        if (i > 0)
            out.push_back(narrow);
        for (int k = 0; k < 7; ++k)
            out.push_back(p[k] == '1' ? wide : narrow);
    }
    return out;
}

int Nw7Barcode::width(const QString& symbol, int narrow, int wide)
{
    // "A0A" with widths 1 and 3 gives 13 + 1 + 11 + 1 + 13 = 39. An unknown character makes the
    // list empty and the width 0.
    const std::vector<int> e = elements(symbol, narrow, wide);
    return std::accumulate(e.begin(), e.end(), 0);
}

QString Nw7Barcode::longestSymbol(const TicketBarcodeSpec& layout)
{
    // Data characters are digits or the check character; ":" "/" "." "+" are
    // the widest (three wide elements), so assume them everywhere.
    int dataChars = layout.routeDigits + layout.stopDigits
                    + (layout.scheme == BarcodeRouteScheme::Serial ? 0 : 1) + (layout.checkDigit ? 1 : 0);
    return layout.startChar + QString(dataChars, QLatin1Char('+')) + layout.stopChar;
}
