/*
 * Runs one import from a GTFS feed, or lists what the feed offers. The options are checked against
 * each other before the feed is opened. After that a trip is chosen, built into a GtfsRouteImport
 * and turned into a set of file parts held in memory; a dry run prints these parts and a real run
 * writes them together. Listings, dry-run details and the final summary go to standard output,
 * warnings and errors to standard error, so redirected output holds results only.
 */
#include "ImportGtfs.h"

#include <QCommandLineParser>
#include <QDir>

#include <algorithm>
#include <cstdio>

#include "core/SafeFile.h"
#include "gtfs/GtfsCsv.h"
#include "gtfs/GtfsImport.h"

// The import itself is GtfsImport's (the editor imports with it too): this only reads the
// options, prints and writes.

namespace {

// kProblems means the feed was found but cannot give the requested route; kUsage covers bad
// arguments, a path without a feed, and failures to make the folder or write the files.
enum Exit { kOk = 0, kProblems = 1, kUsage = 2 };

const char* const kHelp =
    "Usage: fd-data import-gtfs FEED --list [--folder NAME]\n"
    "       fd-data import-gtfs FEED --trip TRIP_ID --number N -o DIR [--dry-run] [--folder NAME]\n"
    "       fd-data import-gtfs FEED --route ROUTE_ID [--direction 0|1] --number N -o DIR [--dry-run]\n"
    "\n"
    "Reads a GTFS-JP feed (a .zip or a folder) and writes one of its trips as route N\n"
    "of the simulator:\n"
    "  DIR/N.hy3       the stops in stop_sequence order; numbered tickets 1, 2, ... at\n"
    "                  the stops where boarding is allowed (pickup_type not 1); column k\n"
    "                  of a stop is the fare to it from the stop issuing ticket k, the\n"
    "                  lowest price of the matching fare_rules\n"
    "  DIR/Ntp.csv     announcements: the greeting with the headsign, then\n"
    "                  \"次は、<reading>です。\" for each stop after the first\n"
    "  DIR/readings.csv  stop name and kana reading (ja-Hrkt translation or\n"
    "                  tts_stop_name) for the simulator's speech, added to the\n"
    "                  folder's own (a name there keeps its reading)\n"
    "  DIR/Npos.csv    each record's stop_lat and stop_lon, for stepping by position\n"
    "The files are written together: all of them, or none.\n"
    "\n"
    "Options:\n"
    "  --list             print each route and its distinct stop patterns\n"
    "  --trip TRIP_ID     the trip to import\n"
    "  --route ROUTE_ID   the route's trip with the most stops (the first such trip)\n"
    "  --direction 0|1    with --route: only trips of that direction_id\n"
    "  --number N         the route number (0 to 99999) that names the files\n"
    "  -o, --output DIR   the folder to write into (made when missing)\n"
    "  --dry-run          print what would be written, write nothing\n"
    "  --folder NAME      the feed in folder NAME of an archive that holds several\n"
    "\n"
    "Files that are not UTF-8 are read as Shift_JIS when they are that, and said so.\n"
    "Names that Shift_JIS cannot hold are written in the nearest form and listed.\n"
    "A feed is read as a stream: at most 2 GB of text, a field at most 64 KB.\n"
    "Exit status: 0 ok (warnings may be printed), 1 the feed cannot give the route,\n"
    "2 usage or I/O error.\n";

void err(const QString& text)
{
    std::fprintf(stderr, "fd-data import-gtfs: %s\n", qUtf8Printable(text));
}

void warn(const QString& text)
{
    err(QStringLiteral("warning: ") + text);
}

void out(const QString& text)
{
    std::fprintf(stdout, "%s\n", qUtf8Printable(text));
}

int usage(const QString& text)
{
    err(text);
    std::fprintf(stderr, "Run 'fd-data import-gtfs --help' for usage.\n");
    return kUsage;
}

// Adds the quotes without escaping any inside the text, so the result is for reading on a terminal
// and not for writing to a CSV file.
QString quoted(const QString& text)
{
    return u'"' + text + u'"';
}

// Prints one line per route and, indented below it, one line per stop pattern. The listing holds
// indexes into the model's routes and trips, so both must come from the same feed object. Each
// pattern is shown through a single trip, whose id can be given to --trip, followed by the number
// of trips that share the pattern.
void list(const GtfsImport& feed)
{
    const GtfsModel& model = feed.model();
    for (const GtfsImport::RouteListing& listing : feed.listing()) {
        const GtfsRoute& route = model.routes[std::size_t(listing.route)];
        // All four texts are passed to a single arg() call, which replaces the markers in one
        // pass; a name that itself contains "%1" is therefore printed unchanged.
        out(QStringLiteral("route %1  short %2  long %3  agency %4")
                .arg(QString::fromStdString(route.id), quoted(route.shortName), quoted(route.longName),
                     quoted(model.agencyName(route.agencyId))));
        for (const GtfsPattern& pattern : listing.patterns) {
            const GtfsTrip& trip = model.trips[std::size_t(pattern.trip)];
            // front() and back() must not be called on an empty sequence, so a trip without stop
            // times shows "-" for its ends.
            const QString ends = trip.stopTimes.empty()
                                     ? QStringLiteral("-")
                                     : model.stopName(trip.stopTimes.front()) + QStringLiteral(" → ")
                                           + model.stopName(trip.stopTimes.back());
            out(QStringLiteral("  trip %1  headsign %2  direction %3  %4 stops  %5  (%6 %7)")
                    .arg(QString::fromStdString(trip.id), quoted(gtfsHeadsign(model, trip)),
                         trip.direction < 0 ? QStringLiteral("-") : QString::number(trip.direction))
                    .arg(trip.stopTimes.size())
                    .arg(ends)
                    .arg(pattern.trips)
                    .arg(pattern.trips == 1 ? QStringLiteral("trip") : QStringLiteral("trips")));
        }
    }
}

// Describes the prepared parts without touching the disk. A part is recognised by the end of its
// path, and whatever matches none of the three tested endings is described as the readings file.
// The details come from route and files.readings, not from the bytes of the part, so both
// arguments must belong to the same files() call.
void dryRun(const GtfsRouteImport& route, const GtfsImport::Files& files)
{
    for (const SafeFile::Part& part : files.parts) {
        if (part.path.endsWith(QStringLiteral(".hy3"))) {
            out(QStringLiteral("would write %1: %2 stops").arg(part.path).arg(route.records.size()));
            for (std::size_t s = 0; s < route.records.size(); ++s) {
                const StopRecord& r = route.records[s];
                QStringList fares;
                // Fares are counted from column 1, and the trailing zeros are dropped to keep the
                // line short. Columns 190, 170, 0, 0, ... stop the scan at last = 2 and print "190
                // 170"; a zero between two fares stays, so 190, 0, 170 prints all three. When
                // every column is zero, last reaches 0, the loop below adds nothing and "-" is
                // printed.
                int last = FareTable::kColumns;
                while (last > 0 && r.Data[std::size_t(last)] == 0)
                    --last;
                for (int k = 1; k <= last; ++k)
                    fares << QString::number(r.Data[std::size_t(k)]);
                out(QStringLiteral("  %1  %2  ticket %3  fares %4")
                        .arg(s + 1)
                        .arg(r.Chimei)
                        .arg(r.SeiriNum)
                        .arg(fares.isEmpty() ? QStringLiteral("-") : fares.join(u' ')));
            }
        } else if (part.path.endsWith(QStringLiteral("tp.csv"))) {
            out(QStringLiteral("would write %1: %2 announcements").arg(part.path).arg(route.announcements.size()));
            for (const TapeItem& item : route.announcements)
                out(QStringLiteral("  %1,%2,%3").arg(quoted(item.Text)).arg(item.StepFlag).arg(item.SoundFlag));
        } else if (part.path.endsWith(QStringLiteral("pos.csv"))) {
            out(QStringLiteral("would write %1: %2 positions").arg(part.path).arg(route.positions.size()));
        } else {
            // The first number is the size of the merged file, and the second is how many of those
            // readings the folder already had. The loop below lists just the new ones.
            out(QStringLiteral("would write %1: %2 readings, %3 of them there already")
                    .arg(part.path)
                    .arg(files.readings.merged.size())
                    .arg(files.readings.existing));
            for (const auto& [written, reading] : files.readings.added)
                out(QStringLiteral("  + %1,%2").arg(written, reading));
        }
    }
    // Says outright that the folder's readings stay as they are; with no readings on either side
    // there is nothing worth reporting.
    if (files.readings.added.empty() && files.readings.existing > 0)
        out(QStringLiteral("readings.csv: nothing to add to its %1 readings").arg(files.readings.existing));
}

} // namespace

// The stages run from cheap to costly: options, feed, trip, route, file contents, disk. Everything
// that can reject the request on its content comes before the folder is made, so such a failure
// leaves the disk as it was.
int runImportGtfs(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption listOption(QStringLiteral("list"));
    const QCommandLineOption tripOption(QStringLiteral("trip"), QString(), QStringLiteral("TRIP_ID"));
    const QCommandLineOption routeOption(QStringLiteral("route"), QString(), QStringLiteral("ROUTE_ID"));
    const QCommandLineOption directionOption(QStringLiteral("direction"), QString(), QStringLiteral("0|1"));
    const QCommandLineOption numberOption(QStringLiteral("number"), QString(), QStringLiteral("N"));
    const QCommandLineOption outputOption(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                          QStringLiteral("DIR"));
    const QCommandLineOption dryRunOption(QStringLiteral("dry-run"));
    const QCommandLineOption folderOption(QStringLiteral("folder"), QString(), QStringLiteral("NAME"));
    parser.addOptions({help, listOption, tripOption, routeOption, directionOption, numberOption, outputOption,
                       dryRunOption, folderOption});
    // The first element stands in for the program name, which parse() skips. parse() also leaves
    // error handling to this function, so the message and exit code stay its own.
    if (!parser.parse(QStringList{QStringLiteral("fd-data")} + args))
        return usage(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(kHelp, stdout);
        return kOk;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return usage(files.isEmpty() ? QStringLiteral("the feed (a .zip or a folder) is needed")
                                     : QStringLiteral("only one feed, please"));
    const bool listing = parser.isSet(listOption);
    const bool byTrip = parser.isSet(tripOption);
    const bool byRoute = parser.isSet(routeOption);
    // The three flags are added up so that one test catches both mistakes: no mode gives 0, and
    // --list together with --trip gives 2.
    if (int(listing) + int(byTrip) + int(byRoute) != 1)
        return usage(QStringLiteral("give one of --list, --trip TRIP_ID or --route ROUTE_ID"));
    // -1 tells tripOfRoute() that no direction was asked for, which keeps it apart from the real
    // values 0 and 1.
    int direction = -1;
    if (parser.isSet(directionOption)) {
        if (!byRoute)
            return usage(QStringLiteral("--direction goes with --route"));
        const QString d = parser.value(directionOption);
        // The text is compared, not its numeric value, because toInt() would also accept forms
        // such as "01" or "+1".
        if (d != u"0" && d != u"1")
            return usage(QStringLiteral("--direction is 0 or 1, not \"%1\"").arg(d));
        direction = d.toInt();
    }
    QString number;
    QString outDir;
    if (!listing) {
        if (!parser.isSet(numberOption))
            return usage(QStringLiteral("the route number is needed (--number N)"));
        bool ok = false;
        const QString n = parser.value(numberOption);
        const int value = n.toInt(&ok);
        // The length test caps the value at 99999 and also limits leading zeros: "00012" passes
        // and names the files 12, while the six characters of "000012" are refused. The sign test
        // is needed because toInt() accepts "+12".
        if (!ok || n.size() > 5 || value < 0 || n.startsWith(u'+'))
            return usage(QStringLiteral("--number is a route number from 0 to 99999, not \"%1\"").arg(n));
        number = QString::number(value);  // files are named without leading zeros
        outDir = parser.value(outputOption);
        if (outDir.isEmpty())
            return usage(QStringLiteral("the output folder is needed (-o DIR)"));
    } else if (parser.isSet(numberOption) || parser.isSet(outputOption) || parser.isSet(dryRunOption)) {
        // Options that would have no effect are refused, so nobody takes a listing for a finished
        // import.
        return usage(QStringLiteral("--list writes nothing: --number, -o and --dry-run go with --trip or --route"));
    }

    const QString feedPath = files.first();
    GtfsImport::Options options;
    options.folder = parser.value(folderOption);
    options.forListing = listing;
    GtfsImport feed;
    QString error;
    if (!feed.open(feedPath, options, &error)) {
        err(error);
        // A feed that cannot give routes is a failure; a path that holds no feed, a usage error.
        return feed.feedFound() ? kProblems : kUsage;
    }
    // The feed's warnings are printed before either mode goes on, so a listing comes with them
    // too.
    for (const QString& warning : feed.warnings())
        warn(warning);
    if (listing) {
        list(feed);
        return kOk;
    }

    // Both lookups return an index into the model's trips, or a negative number with the reason in
    // error. The index is used again for the summary at the end, so feed has to stay open and
    // unchanged until then.
    const int trip = byTrip ? feed.trip(parser.value(tripOption), &error)
                            : feed.tripOfRoute(parser.value(routeOption), direction, &error);
    if (trip < 0) {
        err(QStringLiteral("%1: %2").arg(feedPath, error));
        return kProblems;
    }
    GtfsRouteImport route;
    // On success the route also carries what was adjusted on the way, in warnings, renamed and
    // cut; these are printed next, before any file is prepared, so they appear in a dry run as
    // well.
    if (!feed.build(trip, &route, &error)) {
        err(QStringLiteral("%1: %2").arg(feedPath, error));
        return kProblems;
    }
    for (const QString& warning : route.warnings)
        warn(warning);
    if (!route.renamed.isEmpty()) {
        warn(QStringLiteral("texts Shift_JIS cannot hold, written in the nearest form:"));
        // Written directly to standard error, because these lines are an indented list under the
        // warning above and should not repeat the command prefix.
        for (const QString& r : route.renamed)
            std::fprintf(stderr, "  %s\n", qUtf8Printable(r));
    }
    for (const QString& c : route.cut)
        warn(c);

    GtfsImport::Files written;
    // Prepares the contents of the files and the merge of the readings; despite its name, the
    // result is not yet on disk. The output folder may not exist at this point, since it is made
    // further down.
    if (!GtfsImport::files(route, outDir, number, &written, &error)) {
        err(error);
        return kProblems;
    }
    for (const QString& warning : written.warnings)
        warn(warning);
    // A conflict does not stop the import: the reading already in the folder wins, and the feed's
    // differing one is only reported.
    for (const GtfsReadingsMerge::Conflict& c : written.readings.conflicts)
        warn(QStringLiteral("readings.csv already reads %1 as %2: kept (the feed says %3)")
                 .arg(gtfsQuoted(c.written), gtfsQuoted(c.kept), gtfsQuoted(c.offered)));
    // The dry run leaves here, after every check and warning above but before the folder is made,
    // so it reports the same content problems as a real run and creates nothing.
    if (parser.isSet(dryRunOption)) {
        dryRun(route, written);
        return kOk;
    }
    // mkpath() also creates missing parent folders and succeeds when the folder is already there,
    // so importing into an existing folder needs no special case.
    if (!QDir().mkpath(outDir)) {
        err(QStringLiteral("%1: cannot make the folder").arg(outDir));
        return kUsage;
    }
    SafeFile::Error writeError;
    // All the parts are passed in one call instead of being written in a loop, because the help
    // text promises that either every file is written or none.
    if (!SafeFile::writeAll(written.parts, &writeError)) {
        err(writeError.text());
        return kUsage;
    }
    const QDir dir(outDir);
    // Tickets are counted as the records with a SeiriNum above 0, since a stop without boarding is
    // a record too: SeiriNum values 1, 2, 0, 3 are reported as 4 stops and 3 numbered tickets.
    out(QStringLiteral("%1: %2 stops, %3 numbered tickets (trip %4, headsign \"%5\")")
            .arg(dir.filePath(number + QStringLiteral(".hy3")))
            .arg(route.records.size())
            .arg(std::count_if(route.records.begin(), route.records.end(),
                               [](const StopRecord& r) { return r.SeiriNum > 0; }))
            .arg(QString::fromStdString(feed.model().trips[std::size_t(trip)].id), route.headsign));
    out(QStringLiteral("%1: %2 announcements").arg(dir.filePath(number + QStringLiteral("tp.csv"))).arg(route.announcements.size()));
    // Printed even when nothing was added, so the user can see that the folder's own readings were
    // taken into account.
    out(QStringLiteral("%1: %2 readings added, %3 there already")
            .arg(dir.filePath(QStringLiteral("readings.csv")))
            .arg(written.readings.added.size())
            .arg(written.readings.existing));
    out(QStringLiteral("%1: %2 positions").arg(dir.filePath(number + QStringLiteral("pos.csv"))).arg(route.positions.size()));
    return kOk;
}
