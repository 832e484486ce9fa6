// Arbitrary bytes as a console command line (D-Bus, fd-ctl, MQTT and recording scripts
// hand the same words over). What parses writes back to words that parse to the same
// command; an error quotes at most a bounded part of the text.
#include "FuzzSupport.h"
#include "console/ConsoleCommand.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const ConsoleCommand::Parsed parsed = ConsoleCommand::parse(line);
    FD_FUZZ_CHECK(parsed.command.has_value() != !parsed.error.isEmpty());
    // An error message never echoes a flood of bytes back.
    FD_FUZZ_CHECK(parsed.error.size() <= 400);
    FD_FUZZ_CHECK(ConsoleCommand::quoted(line).size() <= 120);
    if (!parsed.command)
        return 0;
    const ConsoleCommand& c = *parsed.command;
    const ConsoleCommand::Parsed again = ConsoleCommand::parse(c.text());
    FD_FUZZ_CHECK(again.command.has_value());
    if (c.kind == ConsoleCommand::Kind::Position) {
        // Written with 12 significant digits: the same place within a hair.
        FD_FUZZ_CHECK(again.command->kind == c.kind);
        FD_FUZZ_CHECK(std::fabs(again.command->lat - c.lat) <= 1e-9 && std::fabs(again.command->lon - c.lon) <= 1e-9);
        FD_FUZZ_CHECK(!ConsoleCommand::positionError(c.lat, c.lon));
    } else {
        FD_FUZZ_CHECK(*again.command == c);
    }
    if (c.kind == ConsoleCommand::Kind::Route)
        FD_FUZZ_CHECK(!ConsoleCommand::routeError(c.route) && (c.section.isEmpty() || !ConsoleCommand::sectionError(c.section)));
    if (c.kind == ConsoleCommand::Kind::GoTo)
        FD_FUZZ_CHECK(!ConsoleCommand::stopError(c.stop));
    return 0;
}
