#include "ImportGtfs.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

#include "core/Hy3File.h"
#include "core/SafeFile.h"
#include "gtfs/GtfsFeed.h"
#include "gtfs/GtfsModel.h"
#include "gtfs/GtfsRouteImport.h"
#include "sound/SpeechReadings.h"
#include "sound/TapeCsvWriter.h"

namespace {

enum Exit { kOk = 0, kProblems = 1, kUsage = 2 };

const char* const kHelp =
    "Usage: fd-data import-gtfs FEED --list\n"
    "       fd-data import-gtfs FEED --trip TRIP_ID --number N -o DIR [--dry-run]\n"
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
    "                  tts_stop_name) for the simulator's speech\n"
    "  DIR/Npos.csv    each record's stop_lat and stop_lon, for stepping by position\n"
    "\n"
    "Options:\n"
    "  --list             print each route and its distinct stop patterns\n"
    "  --trip TRIP_ID     the trip to import\n"
    "  --route ROUTE_ID   the route's trip with the most stops (the first such trip)\n"
    "  --direction 0|1    with --route: only trips of that direction_id\n"
    "  --number N         the route number (0 to 99999) that names the files\n"
    "  -o, --output DIR   the folder to write into (made when missing)\n"
    "  --dry-run          print what would be written, write nothing\n"
    "\n"
    "Names that Shift_JIS cannot hold are written in the nearest form and listed.\n"
    "Exit status: 0 ok (warnings may be printed), 1 the feed cannot give the route,\n"
    "2 usage or I/O error.\n";

void err(const QString& text)
{
    std::fprintf(stderr, "fd-data import-gtfs: %s\n", qUtf8Printable(text));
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

QString quoted(const QString& text)
{
    return u'"' + text + u'"';
}

void list(const GtfsModel& model)
{
    for (std::size_t r = 0; r < model.routes.size(); ++r) {
        const GtfsRoute& route = model.routes[r];
        out(QStringLiteral("route %1  short %2  long %3  agency %4")
                .arg(QString::fromStdString(route.id), quoted(route.shortName), quoted(route.longName),
                     quoted(model.agencyName(route.agencyId))));
        for (const GtfsPattern& pattern : gtfsPatterns(model, int(r))) {
            const GtfsTrip& trip = model.trips[std::size_t(pattern.trip)];
            auto stopName = [&](const GtfsStopTime& st) {
                return st.stop >= 0 ? model.stops[std::size_t(st.stop)].name : QString::fromStdString(st.stopId);
            };
            const QString ends = trip.stopTimes.empty()
                                     ? QStringLiteral("-")
                                     : stopName(trip.stopTimes.front()) + QStringLiteral(" → ")
                                           + stopName(trip.stopTimes.back());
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

void dryRun(const GtfsRouteImport& route, const QString& hy3, const QString& tape, const QString& readings,
            const QString& positions)
{
    out(QStringLiteral("would write %1: %2 stops").arg(hy3).arg(route.records.size()));
    for (std::size_t s = 0; s < route.records.size(); ++s) {
        const StopRecord& r = route.records[s];
        QStringList fares;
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
    out(QStringLiteral("would write %1: %2 announcements").arg(tape).arg(route.announcements.size()));
    for (const TapeItem& item : route.announcements)
        out(QStringLiteral("  %1,%2,%3").arg(quoted(item.Text)).arg(item.StepFlag).arg(item.SoundFlag));
    out(QStringLiteral("would write %1: %2 readings").arg(readings).arg(route.readings.size()));
    for (const auto& [written, reading] : route.readings)
        out(QStringLiteral("  %1,%2").arg(written, reading));
    out(QStringLiteral("would write %1: %2 positions").arg(positions).arg(route.positions.size()));
}

} // namespace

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
    parser.addOptions({help, listOption, tripOption, routeOption, directionOption, numberOption, outputOption,
                       dryRunOption});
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
    if (int(listing) + int(byTrip) + int(byRoute) != 1)
        return usage(QStringLiteral("give one of --list, --trip TRIP_ID or --route ROUTE_ID"));
    int direction = -1;
    if (parser.isSet(directionOption)) {
        if (!byRoute)
            return usage(QStringLiteral("--direction goes with --route"));
        const QString d = parser.value(directionOption);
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
        if (!ok || n.size() > 5 || value < 0 || n.startsWith(u'+'))
            return usage(QStringLiteral("--number is a route number from 0 to 99999, not \"%1\"").arg(n));
        number = QString::number(value);  // files are named without leading zeros
        outDir = parser.value(outputOption);
        if (outDir.isEmpty())
            return usage(QStringLiteral("the output folder is needed (-o DIR)"));
    } else if (parser.isSet(numberOption) || parser.isSet(outputOption) || parser.isSet(dryRunOption)) {
        return usage(QStringLiteral("--list writes nothing: --number, -o and --dry-run go with --trip or --route"));
    }

    const QString feedPath = files.first();
    GtfsFeed feed;
    QString error;
    if (!feed.open(feedPath, &error)) {
        err(error);
        return kUsage;
    }
    GtfsModel model;
    if (!model.load(feed, &error)) {
        err(QStringLiteral("%1: %2").arg(feedPath, error));
        return kProblems;
    }
    if (listing) {
        list(model);
        return kOk;
    }

    int trip = -1;
    if (byTrip) {
        const QString id = parser.value(tripOption);
        trip = model.tripIndex(id.toStdString());
        if (trip < 0) {
            err(QStringLiteral("%1: trips.txt has no trip \"%2\"").arg(feedPath, id));
            return kProblems;
        }
    } else {
        trip = GtfsRouteImport::chooseTrip(model, parser.value(routeOption).toStdString(), direction, &error);
        if (trip < 0) {
            err(QStringLiteral("%1: %2").arg(feedPath, error));
            return kProblems;
        }
    }
    GtfsRouteImport route;
    if (!route.build(model, trip, &error)) {
        err(QStringLiteral("%1: %2").arg(feedPath, error));
        return kProblems;
    }
    for (const QString& warning : route.warnings)
        err(QStringLiteral("warning: ") + warning);
    if (!route.renamed.isEmpty()) {
        err(QStringLiteral("warning: texts Shift_JIS cannot hold, written in the nearest form:"));
        for (const QString& r : route.renamed)
            std::fprintf(stderr, "  %s\n", qUtf8Printable(r));
    }

    const QDir dir(outDir);
    const QString hy3Path = dir.filePath(number + QStringLiteral(".hy3"));
    const QString tapePath = dir.filePath(number + QStringLiteral("tp.csv"));
    const QString readingsPath = dir.filePath(QStringLiteral("readings.csv"));
    const QString positionsPath = dir.filePath(number + QStringLiteral("pos.csv"));
    if (parser.isSet(dryRunOption)) {
        dryRun(route, hy3Path, tapePath, readingsPath, positionsPath);
        return kOk;
    }

    QBuffer hy3;
    hy3.open(QIODevice::WriteOnly);
    if (!Hy3File::write(hy3, route.records, &error)) {
        err(QStringLiteral("%1: %2").arg(hy3Path, error));
        return kProblems;
    }
    if (!QDir().mkpath(outDir)) {
        err(QStringLiteral("%1: cannot make the folder").arg(outDir));
        return kUsage;
    }
    SafeFile::Error writeError;
    if (!SafeFile::writeAll({{hy3Path, hy3.data()},
                             {tapePath, TapeCsvWriter::write(route.announcements)},
                             {readingsPath, SpeechReadings::write(route.readings)},
                             {positionsPath, gtfsPositionsCsv(route.positions)}},
                            &writeError)) {
        err(writeError.text());
        return kUsage;
    }
    out(QStringLiteral("%1: %2 stops, %3 numbered tickets (trip %4, headsign \"%5\")")
            .arg(hy3Path)
            .arg(route.records.size())
            .arg(std::count_if(route.records.begin(), route.records.end(),
                               [](const StopRecord& r) { return r.SeiriNum > 0; }))
            .arg(QString::fromStdString(model.trips[std::size_t(trip)].id), route.headsign));
    out(QStringLiteral("%1: %2 announcements").arg(tapePath).arg(route.announcements.size()));
    out(QStringLiteral("%1: %2 readings").arg(readingsPath).arg(route.readings.size()));
    out(QStringLiteral("%1: %2 positions").arg(positionsPath).arg(route.positions.size()));
    return kOk;
}
