#include "console/ConsoleCommand.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace {

using Kind = ConsoleCommand::Kind;

struct Entry {
    Kind kind;
    const char* word;
    const char* arguments;   // for the error text; nullptr: none
};

constexpr std::array<Entry, 10> kCommands{{
    {Kind::Route, "route", "N [SECTION]"},
    {Kind::Next, "next", nullptr},
    {Kind::Back, "back", nullptr},
    {Kind::Clear, "clear", "on|off"},
    {Kind::Backlight, "backlight", "off|on1|on2"},
    {Kind::LateNight, "late-night", "on|off"},
    {Kind::TapeNext, "tape-next", nullptr},
    {Kind::TapeBack, "tape-back", nullptr},
    {Kind::TapeStop, "tape-stop", nullptr},
    {Kind::End, "end", nullptr},
}};

const Entry& entryOf(Kind kind)
{
    for (const Entry& e : kCommands)
        if (e.kind == kind)
            return e;
    return kCommands[0];
}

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

std::optional<QString> ConsoleCommand::routeError(const QString& route)
{
    // The keypad holds five digits.
    if (route.isEmpty() || route.size() > 5 || !allDigits(route))
        return QStringLiteral("the route number must be 1 to 5 digits, not '%1'").arg(route);
    return std::nullopt;
}

std::optional<QString> ConsoleCommand::sectionError(const QString& section)
{
    if (section.isEmpty() || section.size() > 3 || !allDigits(section))
        return QStringLiteral("the section must be 1 to 3 digits, not '%1'").arg(section);
    return std::nullopt;
}

std::optional<int> ConsoleCommand::backlightMode(const QString& word)
{
    static const std::array<const char*, 3> kModes{"off", "on1", "on2"};
    for (std::size_t i = 0; i < kModes.size(); ++i)
        if (word == QLatin1String(kModes[i]))
            return int(i);
    return std::nullopt;
}

ConsoleCommand::Parsed ConsoleCommand::parse(const QString& line)
{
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
    if (!entry) {
        QStringList known;
        for (const Entry& e : kCommands)
            known << QLatin1String(e.word);
        return failed(QStringLiteral("unknown command '%1' (commands: %2)").arg(words[0], known.join(QStringLiteral(", "))));
    }
    const QStringList args = words.mid(1);
    const QString usage = usageOf(*entry);
    ConsoleCommand c;
    c.kind = entry->kind;
    switch (c.kind) {
    case Kind::Route:
        if (args.isEmpty() || args.size() > 2)
            return failed(QStringLiteral("route: expected '%1'").arg(usage));
        if (auto e = routeError(args[0]))
            return failed(QStringLiteral("route: ") + *e);
        c.route = args[0];
        if (args.size() == 2) {
            if (auto e = sectionError(args[1]))
                return failed(QStringLiteral("route: ") + *e);
            c.section = args[1];
        }
        return {c, {}};
    case Kind::Clear:
    case Kind::LateNight:
        if (args.size() != 1 || (args[0] != QLatin1String("on") && args[0] != QLatin1String("off")))
            return failed(QStringLiteral("%1: expected '%2'").arg(QLatin1String(entry->word), usage));
        c.on = args[0] == QLatin1String("on");
        return {c, {}};
    case Kind::Backlight: {
        const std::optional<int> mode = args.size() == 1 ? backlightMode(args[0]) : std::nullopt;
        if (!mode)
            return failed(QStringLiteral("backlight: expected '%1'").arg(usage));
        c.backlight = *mode;
        return {c, {}};
    }
    default:
        if (!args.isEmpty())
            return failed(QStringLiteral("%1: takes no arguments, but got '%2'")
                              .arg(QLatin1String(entry->word), args.join(u' ')));
        return {c, {}};
    }
}

QString ConsoleCommand::word(Kind kind)
{
    return QLatin1String(entryOf(kind).word);
}

QString ConsoleCommand::text() const
{
    QString t = word(kind);
    switch (kind) {
    case Kind::Route:
        t += u' ' + route;
        if (!section.isEmpty())
            t += u' ' + section;
        break;
    case Kind::Clear:
    case Kind::LateNight:
        t += on ? QStringLiteral(" on") : QStringLiteral(" off");
        break;
    case Kind::Backlight:
        t += u' ' + QStringList{QStringLiteral("off"), QStringLiteral("on1"), QStringLiteral("on2")}.value(backlight);
        break;
    default:
        break;
    }
    return t;
}
