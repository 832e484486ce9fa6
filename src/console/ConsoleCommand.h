#pragma once
// One command for the console in words, as recording scripts, fd-ctl, MQTT and the
// remote interface write it: "route 123 2", "next", "goto 7", "clear on" ...
//
// Adding a word: a Kind, its fields below, a row in kCommands (ConsoleCommand.cpp)
// with the function that reads its arguments and the one that writes them back, and
// its case in ConsoleActions' perform(). Everything that takes words (fd-record
// scripts, fd-ctl, MQTT) then knows it.
#include <QString>
#include <QStringList>
#include <optional>

struct ConsoleCommand {
    enum class Kind { Route, Next, Back, GoTo, Clear, Backlight, LateNight, TapeNext, TapeBack, TapeStop, Position, End };

    Kind kind = Kind::Next;
    QString route;     // Route: 1 to 5 digits, as keyed in
    QString section;   // Route: 0 to 3 digits; empty gives section 1
    int stop = 0;      // GoTo: the stop number, 1-based
    bool on = false;   // Clear, LateNight
    int backlight = 0; // Backlight: 0 "off", 1 "on1", 2 "on2"
    double lat = 0;    // Position: the bus's place in decimal degrees (WGS-84)
    double lon = 0;
    qint64 timeMs = 0; // Position: when it was taken (ms since 1970, UTC); 0: now

    struct Parsed;

    // The words of one command; the first is the command word.
    static Parsed parse(const QStringList& words);
    // One line, words separated by white space.
    static Parsed parse(const QString& line);

    // Checks of single arguments, shared with callers that take them apart; a
    // section that is given must have a digit.
    static std::optional<QString> routeError(const QString& route);
    static std::optional<QString> sectionError(const QString& section);
    static std::optional<QString> stopError(int stop);                    // 1 to 301
    static std::optional<int> backlightMode(const QString& word);   // "off" "on1" "on2"
    static std::optional<QString> positionError(double lat, double lon);   // -90..90, -180..180

    // A caller's text as an error message quotes it: in single quotes, at most 80
    // characters of it (a flood of bytes is not echoed back whole).
    static QString quoted(const QString& text);

    // The command written back in its words ("route 123 2").
    QString text() const;
    // The command word of a kind ("late-night").
    static QString word(Kind kind);
    // Every command word, in the order of the help texts.
    static QStringList words();

    bool operator==(const ConsoleCommand&) const = default;
};

struct ConsoleCommand::Parsed {
    std::optional<ConsoleCommand> command;
    QString error;   // what is wrong, when there is no command
};
