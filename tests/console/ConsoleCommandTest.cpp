/*
 * Checks how a command in words becomes a ConsoleCommand, how it is written back as text, and what
 * the error says when it cannot be read. Parsing is tested by itself, with no console or
 * simulator. The helpers build the expected commands, and two tables go through the lines accepted
 * and those rejected. The last tests hand over a list of words instead of a line, and check how a
 * long argument is shortened in a message.
 */
#include <gtest/gtest.h>

#include "console/ConsoleCommand.h"

namespace {

using Kind = ConsoleCommand::Kind;

// The defaults stand for what was not typed or is off: Clear with nothing more is "clear off", and
// backlight 0 is "backlight off".
ConsoleCommand make(Kind k, QString route = {}, QString section = {}, bool on = false, int backlight = 0)
{
    ConsoleCommand c;
    c.kind = k;
    c.route = std::move(route);
    c.section = std::move(section);
    c.on = on;
    c.backlight = backlight;
    return c;
}

// The stop is not among make's arguments, as GoTo is the one kind here that uses it.
ConsoleCommand goTo(int stop)
{
    ConsoleCommand c = make(Kind::GoTo);
    c.stop = stop;
    return c;
}

ConsoleCommand position(double lat, double lon)
{
    ConsoleCommand c = make(Kind::Position);
    c.lat = lat;
    c.lon = lon;
    return c;
}

} // namespace

TEST(ConsoleCommandTest, ReadsEveryCommandAndWritesItBack)
{
    // The third column is the text written back. It differs from the line only in its spacing:
    // tabs and extra spaces become one space, while the zeros of "00123" stay, since route and
    // section are kept as text.
    struct Row { const char* line; ConsoleCommand command; const char* text; } rows[] = {
        {"route 123 2", make(Kind::Route, QStringLiteral("123"), QStringLiteral("2")), "route 123 2"},
        {"  route\t00123  ", make(Kind::Route, QStringLiteral("00123")), "route 00123"},
        {"route 0 000", make(Kind::Route, QStringLiteral("0"), QStringLiteral("000")), "route 0 000"},
        {"next", make(Kind::Next), "next"},
        {"back", make(Kind::Back), "back"},
        {"goto 7", goTo(7), "goto 7"},
        {"goto 301", goTo(301), "goto 301"},
        {"clear on", make(Kind::Clear, {}, {}, true), "clear on"},
        {"clear off", make(Kind::Clear), "clear off"},
        {"backlight off", make(Kind::Backlight), "backlight off"},
        {"backlight on1", make(Kind::Backlight, {}, {}, false, 1), "backlight on1"},
        {"backlight on2", make(Kind::Backlight, {}, {}, false, 2), "backlight on2"},
        {"late-night on", make(Kind::LateNight, {}, {}, true), "late-night on"},
        {"tape-next", make(Kind::TapeNext), "tape-next"},
        {"tape-back", make(Kind::TapeBack), "tape-back"},
        {"tape-stop", make(Kind::TapeStop), "tape-stop"},
        {"position 35.681236 139.767125", position(35.681236, 139.767125), "position 35.681236 139.767125"},
        {"position -90 180", position(-90, 180), "position -90 180"},
        {"end", make(Kind::End), "end"},
    };
    for (const Row& r : rows) {
        const ConsoleCommand::Parsed p = ConsoleCommand::parse(QString::fromUtf8(r.line));
        // Must stop the test here, because the next lines use the command.
        ASSERT_TRUE(p.command) << r.line << ": " << p.error.toStdString();
        EXPECT_EQ(*p.command, r.command) << r.line;
        EXPECT_EQ(p.command->text(), QString::fromUtf8(r.text));
        // Reading the written text again has to give the same command, so no digit of a position
        // may be lost on the way.
        EXPECT_EQ(ConsoleCommand::parse(p.command->text()).command, p.command);
    }
}

TEST(ConsoleCommandTest, RejectsWrongWordsNamingWhatIsWrong)
{
    // Only the beginning of the error is compared, so a row may leave out the list of commands.
    // Words must match in case: "Next" and "ON" are refused. Full-width digits are refused as
    // well, though Unicode counts them as digits, and so is "nan", which many number parsers
    // accept. The bounds 0 and 302 lie just outside 1 to 301; whether the set route has such a
    // stop is not the parser's matter.
    struct Row { const char* line; const char* error; } rows[] = {
        {"", "no command"},
        {"forward", "unknown command 'forward' (commands: route, next, back, goto, clear, backlight, late-night, "
                    "tape-next, tape-back, tape-stop, position, end)"},
        {"Next", "unknown command 'Next'"},
        {"route", "route: expected 'route N [SECTION]'"},
        {"route 1 2 3", "route: expected 'route N [SECTION]'"},
        {"route 123456", "route: the route number must be 1 to 5 digits, not '123456'"},
        {"route 12a", "route: the route number must be 1 to 5 digits, not '12a'"},
        {"route -1", "route: the route number must be 1 to 5 digits, not '-1'"},
        {"route １２", "route: the route number must be 1 to 5 digits, not '１２'"},
        {"route 1 1000", "route: the section must be 1 to 3 digits, not '1000'"},
        {"route 1 x", "route: the section must be 1 to 3 digits, not 'x'"},
        {"clear", "clear: expected 'clear on|off'"},
        {"clear yes", "clear: expected 'clear on|off'"},
        {"late-night ON", "late-night: expected 'late-night on|off'"},
        {"backlight on3", "backlight: expected 'backlight off|on1|on2'"},
        {"backlight", "backlight: expected 'backlight off|on1|on2'"},
        {"goto", "goto: expected 'goto N'"},
        {"goto 1 2", "goto: expected 'goto N'"},
        {"goto 0", "goto: the stop must be a number 1 to 301, not 0"},
        {"goto 302", "goto: the stop must be a number 1 to 301, not 302"},
        {"goto seven", "goto: the stop must be a number 1 to 301, not 'seven'"},
        {"position 35", "position: expected 'position LAT LON'"},
        {"position north east", "position: the position must be two numbers in degrees, not 'north east'"},
        {"position 90.5 139", "position: the position 90.5 139 is out of range (latitude -90 to 90, longitude -180 to 180)"},
        {"position nan 139", "position: the position must be two numbers"},
        {"next 2", "next: takes no arguments, but got '2'"},
        {"end now", "end: takes no arguments, but got 'now'"},
    };
    for (const Row& r : rows) {
        const ConsoleCommand::Parsed p = ConsoleCommand::parse(QString::fromUtf8(r.line));
        EXPECT_FALSE(p.command) << r.line;
        EXPECT_TRUE(p.error.startsWith(QString::fromUtf8(r.error))) << r.line << " gave: " << p.error.toStdString();
    }
}

// A section left out is an empty text in the command, so an empty word taken as it is could not be
// told from plain "route 5".
TEST(ConsoleCommandTest, AnEmptySectionWordIsNotSectionOne)
{
    // A list of words (fd-ctl's arguments) may hold an empty one: "fd-ctl route 5 ''".
    EXPECT_FALSE(ConsoleCommand::parse(QStringList{QStringLiteral("route"), QStringLiteral("5"), QString()}).command);
}

TEST(ConsoleCommandTest, AQuotedArgumentIsCutAtEightyCharacters)
{
    // Ten million characters would otherwise go whole into the message; it shows the first 80 and
    // gives the full length.
    const QString flood(10'000'000, u'9');
    const ConsoleCommand::Parsed p = ConsoleCommand::parse(QStringList{QStringLiteral("route"), flood});
    EXPECT_EQ(p.error, QStringLiteral("route: the route number must be 1 to 5 digits, not '%1…' (10000000 characters)")
                           .arg(QString(80, u'9')));
    // A pair of surrogates is kept whole or left out whole.
    const QString faces = QString(79, u'x') + QString::fromUtf8("😀😀");
    // Each face takes two UTF-16 units, so the text has 79 + 4 = 83. A cut at 80 would split the
    // first face, so it falls at 79.
    EXPECT_EQ(ConsoleCommand::quoted(faces), QStringLiteral("'%1…' (83 characters)").arg(QString(79, u'x')));
    // Exactly 80 still fits: nothing is cut, and no length is added.
    EXPECT_EQ(ConsoleCommand::quoted(QString(80, u'x')), u'\'' + QString(80, u'x') + u'\'');
}
