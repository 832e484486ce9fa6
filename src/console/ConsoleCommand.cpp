/*
 * Translates console commands between text and ConsoleCommand, in both directions, from one table.
 * Parsing looks up the first word, lets that entry's reader check the arguments and fill the
 * command, and turns a reader's complaint into a full error message. Writing looks up the entry by
 * kind and appends what its writer returns. The range checks and the backlight words are members
 * of ConsoleCommand, so other callers can apply the same rules as the parser. Nothing is run here.
 */
#include "console/ConsoleCommand.h"

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <utility>

#include "core/FareTable.h"

namespace {

using Kind = ConsoleCommand::Kind;

// Reads the arguments into the command: nothing when they are good, else what is
// wrong with them (without the word); an empty text asks for the usage.
using ReadArguments = std::optional<QString> (*)(const QStringList& args, ConsoleCommand& c);
// Writes the arguments back (" 123 2"), empty for none.
using WriteArguments = QString (*)(const ConsoleCommand& c);

// Present but empty, which differs from nullopt: parse() sees a failure without its own text and
// answers, for example, "clear: expected 'clear on|off'".
std::optional<QString> askForUsage()
{
    return QString();
}

// One row of the command table. A command without arguments has all three of arguments, read and
// write null; parse() then rejects extra words itself and text() gives the bare word.
struct Entry {
    Kind kind;
    const char* word;
    const char* arguments;   // for the error text; nullptr: none
    ReadArguments read;      // nullptr: takes no arguments
    WriteArguments write;
};

std::optional<QString> onOffArgument(const QStringList& args, ConsoleCommand& c)
{
    // The match is exact, so "ON" or "1" gets the usage message.
    if (args.size() != 1 || (args[0] != QLatin1String("on") && args[0] != QLatin1String("off")))
        return askForUsage();
    c.on = args[0] == QLatin1String("on");
    return std::nullopt;
}

QString writeOnOff(const ConsoleCommand& c)
{
    return c.on ? QStringLiteral(" on") : QStringLiteral(" off");
}

std::optional<QString> routeArguments(const QStringList& args, ConsoleCommand& c)
{
    if (args.isEmpty() || args.size() > 2)
        return askForUsage();
    if (auto e = ConsoleCommand::routeError(args[0]))
        return *e;
    // Kept as text, not as a number, so leading zeros survive: "007" is written back as "007" and
    // keyed in as three digits. If the section then fails, parse() discards the half-filled
    // command.
    c.route = args[0];
    if (args.size() == 2) {
        if (auto e = ConsoleCommand::sectionError(args[1]))
            return *e;
        c.section = args[1];
    }
    return std::nullopt;
}

QString writeRoute(const ConsoleCommand& c)
{
    return u' ' + c.route + (c.section.isEmpty() ? QString() : u' ' + c.section);
}

std::optional<QString> stopArgument(const QStringList& args, ConsoleCommand& c)
{
    if (args.size() != 1)
        return askForUsage();
    bool ok = false;
    // Text such as "5x" fails here and is quoted in the message; a number such as 0 converts and
    // is refused by stopError() instead.
    const int n = args[0].toInt(&ok);
    if (!ok)
        return QStringLiteral("the stop must be a number 1 to %1, not %2")
            .arg(FareTable::kRows).arg(ConsoleCommand::quoted(args[0]));
    if (auto e = ConsoleCommand::stopError(n))
        return *e;
    c.stop = n;
    return std::nullopt;
}

QString writeStop(const ConsoleCommand& c)
{
    return u' ' + QString::number(c.stop);
}

std::optional<QString> backlightArgument(const QStringList& args, ConsoleCommand& c)
{
    // A wrong number of arguments and an unknown word both end as no mode, so both get the usage
    // message.
    const std::optional<int> mode = args.size() == 1 ? ConsoleCommand::backlightMode(args[0]) : std::nullopt;
    if (!mode)
        return askForUsage();
    c.backlight = *mode;
    return std::nullopt;
}

// The position in this array is the backlight value, for reading and writing alike, and
// ConsoleActions uses it as the index into Option4. "on2" is 2; reordering the words would select
// other buttons.
const std::array<const char*, 3> kBacklightModes{"off", "on1", "on2"};

QString writeBacklight(const ConsoleCommand& c)
{
    // The remainder keeps the index inside the array: a value of 3 would be written as "off".
    return u' ' + QLatin1String(kBacklightModes[std::size_t(c.backlight) % kBacklightModes.size()]);
}

std::optional<QString> positionArguments(const QStringList& args, ConsoleCommand& c)
{
    if (args.size() != 2)
        return askForUsage();
    bool okLat = false, okLon = false;
    const double lat = args[0].toDouble(&okLat);
    const double lon = args[1].toDouble(&okLon);
    if (!okLat || !okLon || !std::isfinite(lat) || !std::isfinite(lon))
        return QStringLiteral("the position must be two numbers in degrees, not %1").arg(ConsoleCommand::quoted(args.join(u' ')));
    if (auto e = ConsoleCommand::positionError(lat, lon))
        return *e;
    c.lat = lat;
    c.lon = lon;
    return std::nullopt;
}

QString writePosition(const ConsoleCommand& c)
{
    // Twelve significant digits leave nine decimals for a longitude such as 139.767125, where the
    // default of six would cut it to 139.767.
    return u' ' + QString::number(c.lat, 'g', 12) + u' ' + QString::number(c.lon, 'g', 12);
}

// The row order is the order in which words() and the unknown command message list the commands.
// Each Kind needs a row here: parse() cannot produce one without it, and entryOf() would take it
// for the first row.
constexpr std::array<Entry, 12> kCommands{{
    {Kind::Route, "route", "N [SECTION]", routeArguments, writeRoute},
    {Kind::Next, "next", nullptr, nullptr, nullptr},
    {Kind::Back, "back", nullptr, nullptr, nullptr},
    {Kind::GoTo, "goto", "N", stopArgument, writeStop},
    {Kind::Clear, "clear", "on|off", onOffArgument, writeOnOff},
    {Kind::Backlight, "backlight", "off|on1|on2", backlightArgument, writeBacklight},
    {Kind::LateNight, "late-night", "on|off", onOffArgument, writeOnOff},
    {Kind::TapeNext, "tape-next", nullptr, nullptr, nullptr},
    {Kind::TapeBack, "tape-back", nullptr, nullptr, nullptr},
    {Kind::TapeStop, "tape-stop", nullptr, nullptr, nullptr},
    {Kind::Position, "position", "LAT LON", positionArguments, writePosition},
    {Kind::End, "end", nullptr, nullptr, nullptr},
}};

const Entry& entryOf(Kind kind)
{
    for (const Entry& e : kCommands)
        if (e.kind == kind)
            return e;
    // Reached only for a kind without a row; it gives callers a valid reference, that of "route".
    return kCommands[0];
}

// Only ASCII 0 to 9 pass, not other Unicode digits, because ConsoleActions turns each character
// into a key number by subtracting '0'. An empty string passes too, so callers test for that
// first.
bool allDigits(const QString& s)
{
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

ConsoleCommand::Parsed failed(QString error)
{
    return {std::nullopt, std::move(error)};
}

QString usageOf(const Entry& e)
{
    return e.arguments ? QStringLiteral("%1 %2").arg(QLatin1String(e.word), QLatin1String(e.arguments))
                       : QLatin1String(e.word);
}

} // namespace

// Quotes user input for an error message and bounds its length: a text of 100 characters shows its
// first 80, an ellipsis and the full count. Lengths are in UTF-16 units, so a character outside
// the basic plane counts as two.
QString ConsoleCommand::quoted(const QString& text)
{
    constexpr int kLongest = 80;
    if (text.size() <= kLongest)
        return u'\'' + text + u'\'';
    // Not inside a surrogate pair.
    int cut = kLongest;
    // A high surrogate as the 80th unit has its other half beyond the cut, so 79 units are kept.
    if (text[cut - 1].isHighSurrogate())
        --cut;
    return QStringLiteral("'%1…' (%2 characters)").arg(text.left(cut)).arg(text.size());
}

std::optional<QString> ConsoleCommand::routeError(const QString& route)
{
    // The keypad holds five digits.
    if (route.isEmpty() || route.size() > 5 || !allDigits(route))
        return QStringLiteral("the route number must be 1 to 5 digits, not %1").arg(quoted(route));
    return std::nullopt;
}

std::optional<QString> ConsoleCommand::sectionError(const QString& section)
{
    if (section.isEmpty() || section.size() > 3 || !allDigits(section))
        return QStringLiteral("the section must be 1 to 3 digits, not %1").arg(quoted(section));
    return std::nullopt;
}

std::optional<QString> ConsoleCommand::stopError(int stop)
{
    // The bound is the table's capacity, not the length of the current route; ConsoleActions
    // checks the stop against the route's last row when the command runs.
    if (stop < 1 || stop > FareTable::kRows)
        return QStringLiteral("the stop must be a number 1 to %1, not %2").arg(FareTable::kRows).arg(stop);
    return std::nullopt;
}

std::optional<QString> ConsoleCommand::positionError(double lat, double lon)
{
    // Written as negated range tests so that NaN, for which every comparison is false, is refused
    // too.
    if (!(lat >= -90 && lat <= 90) || !(lon >= -180 && lon <= 180))
        return QStringLiteral("the position %1 %2 is out of range (latitude -90 to 90, longitude -180 to 180)")
            .arg(lat, 0, 'g', 12).arg(lon, 0, 'g', 12);
    return std::nullopt;
}

std::optional<int> ConsoleCommand::backlightMode(const QString& word)
{
    for (std::size_t i = 0; i < kBacklightModes.size(); ++i)
        if (word == QLatin1String(kBacklightModes[i]))
            return int(i);
    return std::nullopt;
}

ConsoleCommand::Parsed ConsoleCommand::parse(const QString& line)
{
    // Runs of white space count as one separator and the ends are ignored, so a blank line becomes
    // an empty list and is reported as "no command".
    return parse(line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts));
}

ConsoleCommand::Parsed ConsoleCommand::parse(const QStringList& words)
{
    if (words.isEmpty())
        return failed(QStringLiteral("no command"));
    const Entry* entry = nullptr;
    for (const Entry& e : kCommands)
        if (words[0] == QLatin1String(e.word))
            entry = &e;
    if (!entry)
        return failed(QStringLiteral("unknown command %1 (commands: %2)")
                          .arg(quoted(words[0]), ConsoleCommand::words().join(QStringLiteral(", "))));
    const QStringList args = words.mid(1);
    const QString word = QLatin1String(entry->word);
    ConsoleCommand c;
    c.kind = entry->kind;
    if (!entry->read) {
        if (!args.isEmpty())
            return failed(QStringLiteral("%1: takes no arguments, but got %2").arg(word, quoted(args.join(u' '))));
        return {c, {}};
    }
    // The reader's result has three cases: nullopt is success, an empty text asks for the usage,
    // and any other text gets the command word in front, as in "route: the section must be 1 to 3
    // digits, not '1234'".
    if (const std::optional<QString> error = entry->read(args, c))
        return failed(error->isEmpty() ? QStringLiteral("%1: expected '%2'").arg(word, usageOf(*entry))
                                       : word + QStringLiteral(": ") + *error);
    return {c, {}};
}

QString ConsoleCommand::word(Kind kind)
{
    return QLatin1String(entryOf(kind).word);
}

QStringList ConsoleCommand::words()
{
    QStringList known;
    for (const Entry& e : kCommands)
        known << QLatin1String(e.word);
    return known;
}

QString ConsoleCommand::text() const
{
    const Entry& e = entryOf(kind);
    // The writers supply their own leading space, so route 123 with section 2 gives "route 123 2",
    // which parse() reads back. The values are not checked again here.
    return QLatin1String(e.word) + (e.write ? e.write(*this) : QString());
}
