/*
 * Turns the command-line arguments into one checked request before any window is opened. The
 * parser only splits options from values; the code after it tests the values in order and stops at
 * the first bad one, so a caller gets either a request or an error text. What can be judged from
 * the text alone is settled here, while checks that need the settings, the plug-in file or the
 * route's data wait for PanelSnapshot::take.
 */
#include "SnapshotRequest.h"

#include <QCommandLineParser>
#include <QDate>

#include "console/ConsoleCommand.h"
#include "platform/ToolArguments.h"

using ToolArguments::intInRange;

// The limits and exit codes in this text are typed by hand: "1 to 16" has to follow kMaxScale, and
// the statuses 0, 1 and 2 have to follow PanelSnapshot::Exit.
const char* SnapshotRequest::helpText()
{
    return "Usage: fd-snapshot --route N [options] -o PANEL.png [--console FILE.png] [--preview FILE.png]\n"
           "\n"
           "Draws the fare display panel as the simulator shows it, without a display, and\n"
           "saves it as PNG. It starts the simulator's own windows on Qt's offscreen platform\n"
           "(unless QT_QPA_PLATFORM says otherwise), enters the route and the section on the\n"
           "console, presses \"リセット\", skips the 3 s lamp test and steps to the stop asked for.\n"
           "Sounds and speech stay off.\n"
           "\n"
           "Options:\n"
           "  -o, --output FILE.png     the panel picture (523 x 240 pixels); at least one\n"
           "                            of -o, --console and --preview is needed\n"
           "  --route N                 route number, 1 to 5 digits (required)\n"
           "  --section N               start section, 1 to 3 digits (default 1)\n"
           "  --stop N                  the stop to show, numbered from 1 as in the fare data\n"
           "                            file (default: the start section's stop)\n"
           "  --data DIR                folder of the fare data files <route>.hy3 (default: as\n"
           "                            the settings have it; empty means the current folder)\n"
           "  --backlight off|on1|on2   backlight mode (default: as the settings have it)\n"
           "  --late-night              late-night fares (深夜料金, doubled)\n"
           "  --settings FILE.in4       start from this settings file (it is copied; the\n"
           "                            original is never written)\n"
           "  --scroll-ms N             let a scrolling stop name run N ms before the picture\n"
           "                            (its first frame is blank: the start pause)\n"
           "  --console FILE.png        also save the console \"集中操作盤\"\n"
           "  --plugin FILE.4SP         use this ticket plug-in; opens the console's preview\n"
           "  --preview FILE.png        also save the ticket preview picture\n"
           "  --date YYYY/MM/DD         print this fixed date on the ticket\n"
           "  --scale N                 enlarge every picture N times (1 to 16), each pixel\n"
           "                            a sharp N x N block\n"
           "  -v, --verbose             pass on the simulator's diagnostic messages\n"
           "  -h, --help                this text\n"
           "\n"
           "Exit status: 0 saved; 1 the route, section, stop, settings file or plug-in\n"
           "cannot be used (the reason is on standard error); 2 usage or I/O error.\n";
}

// The arguments come in as a list and errors go back as text, so this runs before a QApplication
// exists and leaves printing and the exit status to main.
SnapshotRequest::Parsed SnapshotRequest::parse(const QStringList& arguments)
{
    QCommandLineParser p;
    // With this mode "-output x.png" means the same as "--output x.png". The price is that short
    // flags cannot be bundled: "-vh" is looked up as one option named "vh" and is refused.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption verbose(QStringList{QStringLiteral("v"), QStringLiteral("verbose")});
    // An option with a value name takes a value, and one without is a plain flag. The descriptions
    // stay empty because helpText() supplies the help.
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")}, {}, QStringLiteral("FILE"));
    const QCommandLineOption route(QStringLiteral("route"), {}, QStringLiteral("N"));
    const QCommandLineOption section(QStringLiteral("section"), {}, QStringLiteral("N"));
    const QCommandLineOption stop(QStringLiteral("stop"), {}, QStringLiteral("N"));
    const QCommandLineOption data(QStringLiteral("data"), {}, QStringLiteral("DIR"));
    const QCommandLineOption backlight(QStringLiteral("backlight"), {}, QStringLiteral("MODE"));
    const QCommandLineOption lateNight(QStringLiteral("late-night"));
    const QCommandLineOption settings(QStringLiteral("settings"), {}, QStringLiteral("FILE"));
    const QCommandLineOption scrollMs(QStringLiteral("scroll-ms"), {}, QStringLiteral("N"));
    const QCommandLineOption console(QStringLiteral("console"), {}, QStringLiteral("FILE"));
    const QCommandLineOption plugin(QStringLiteral("plugin"), {}, QStringLiteral("FILE"));
    const QCommandLineOption preview(QStringLiteral("preview"), {}, QStringLiteral("FILE"));
    const QCommandLineOption date(QStringLiteral("date"), {}, QStringLiteral("DATE"));
    const QCommandLineOption scale(QStringLiteral("scale"), {}, QStringLiteral("N"));
    p.addOptions({help, verbose, output, route, section, stop, data, backlight, lateNight, settings, scrollMs,
                  console, plugin, preview, date, scale});

    Parsed result;
    // The parser takes the first element for the program name and skips it. The list arrives
    // without one, so a name is put in front; otherwise the first real argument would be lost.
    if (!p.parse(QStringList{QStringLiteral("fd-snapshot")} + arguments)) {
        result.error = p.errorText();
        return result;
    }
    SnapshotRequest r;
    // Tested before the required options, so that "--help" works without a route or an output
    // file. The request returned here has only the help flag set, and its route is empty.
    if (p.isSet(help)) {
        r.help = true;
        result.request = r;
        return result;
    }
    // No option takes a loose word, so a value given to a flag ends up here: "--late-night yes"
    // leaves "yes" over and is refused.
    if (!p.positionalArguments().isEmpty()) {
        result.error = QStringLiteral("unexpected argument '%1'").arg(p.positionalArguments().first());
        return result;
    }
    // Returns a copy of the result with the request still unset, which is how the caller
    // recognises a failure.
    auto fail = [&result](const QString& text) {
        result.error = text;
        return result;
    };

    r.verbose = p.isSet(verbose);
    // An option that was not given yields an empty string, so "-o" with an empty name counts as no
    // panel picture asked for.
    r.output = p.value(output);
    r.consoleOutput = p.value(console);
    r.previewOutput = p.value(preview);
    if (r.output.isEmpty() && r.consoleOutput.isEmpty() && r.previewOutput.isEmpty())
        return fail(QStringLiteral("a picture to save is needed (-o FILE.png, --console or --preview)"));
    r.route = p.value(route);
    // Asked separately from the digit check below, so that a missing route and a badly written one
    // get different messages.
    if (!p.isSet(route))
        return fail(QStringLiteral("a route is needed (--route N)"));
    if (const auto e = ConsoleCommand::routeError(r.route))
        return fail(QStringLiteral("--route: %1").arg(*e));
    // Left alone when not given, which keeps the default "1" from the header.
    if (p.isSet(section)) {
        r.section = p.value(section);
        if (const auto e = ConsoleCommand::sectionError(r.section))
            return fail(QStringLiteral("--section: %1").arg(*e));
    }
    if (p.isSet(stop)) {
        // The upper bound is only a first sieve, as the route's length is not known yet. For a
        // route with 25 stops, "--stop 40" passes here and take() refuses it with kUnusable after
        // loading the fare file.
        r.stop = intInRange(p.value(stop), 1, 301);
        if (!r.stop)
            return fail(QStringLiteral("--stop takes a stop number from 1 to 301, not '%1'").arg(p.value(stop)));
    }
    // The flag tells an empty folder from an absent option: "--data" with an empty value still
    // replaces the folder in the settings, while leaving it out keeps that folder.
    if (p.isSet(data)) {
        r.dataFolder = p.value(data);
        r.dataFolderGiven = true;
    }
    if (p.isSet(backlight)) {
        // Lowercased for the lookup only, so "ON1" is accepted, while the error text quotes what
        // was typed. The number becomes an index into the console's backlight buttons in take().
        const std::optional<int> mode = ConsoleCommand::backlightMode(p.value(backlight).toLower());
        if (!mode)
            return fail(QStringLiteral("--backlight takes off, on1 or on2, not '%1'").arg(p.value(backlight)));
        r.backlight = *mode;
    }
    r.lateNight = p.isSet(lateNight);
    r.settingsFile = p.value(settings);
    if (p.isSet(scrollMs)) {
        // Zero is allowed and runs no scroll time at all; the top is 10 * 60 * 1000 = 600000 ms.
        const auto ms = intInRange(p.value(scrollMs), 0, kMaxScrollMs);
        if (!ms)
            return fail(QStringLiteral("--scroll-ms takes 0 to %1, not '%2'").arg(kMaxScrollMs).arg(p.value(scrollMs)));
        r.scrollMs = *ms;
    }
    r.plugin = p.value(plugin);
    if (p.isSet(date)) {
        r.fixedDate = p.value(date);
        // In Qt formats "MM" is the month and "mm" the minutes, so the case matters. The calendar
        // is checked too: 2024/02/30 fails because that month has 29 days. The text itself is
        // kept, since take() hands it to the settings as a string.
        if (!QDate::fromString(r.fixedDate, QStringLiteral("yyyy/MM/dd")).isValid())
            return fail(QStringLiteral("--date takes a date YYYY/MM/DD, not '%1'").arg(r.fixedDate));
    }
    if (p.isSet(scale)) {
        // Both sides grow by this factor, so the 523 x 240 panel at 3 becomes 1569 x 720, with
        // nine times the pixels.
        const auto n = intInRange(p.value(scale), 1, kMaxScale);
        if (!n)
            return fail(QStringLiteral("--scale takes 1 to %1, not '%2'").arg(kMaxScale).arg(p.value(scale)));
        r.scale = *n;
    }
    result.request = r;
    return result;
}
