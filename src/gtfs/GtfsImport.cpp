/*
 * Runs a GTFS import from opening the feed to the finished contents of the output files. Opening
 * sets the limits, opens the feed, attaches the progress callback and loads the model, which the
 * listing and trip lookups then read. files() turns a prepared route into paths and bytes held in
 * memory, and writes nothing to disk itself. Readings are merged with those already in the target
 * folder, where an existing reading wins over an offered one.
 */
#include "gtfs/GtfsImport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>

#include "core/Hy3File.h"
#include "gtfs/GtfsCsv.h"
#include "sound/SpeechReadings.h"
#include "sound/TapeCsvWriter.h"

namespace {

// A readings.csv larger than this is not one the import wrote or a user keeps by hand.
constexpr qint64 kMaxReadingsBytes = 16 * 1024 * 1024;

} // namespace

// Appends the offered pairs whose written form is new and reports those that disagree. If existing
// has A=x and A=y, and A=x, A=z, B=p, B=q are offered, then A=x is passed over, A=z conflicts with
// x, B=p is added and B=q conflicts with p. merged keeps the existing pairs, repeats included, in
// their order.
GtfsReadingsMerge GtfsReadingsMerge::merge(const Pairs& existing, const Pairs& offered)
{
    GtfsReadingsMerge m;
    m.existing = existing.size();
    m.merged = existing;
    QHash<QString, QString> known;
    for (const auto& [written, reading] : existing) {
        // insert() would replace an earlier value, so the check makes the first of several
        // readings the one that counts.
        if (!known.contains(written))
            known.insert(written, reading);
    }
    for (const auto& [written, reading] : offered) {
        const auto found = known.constFind(written);
        if (found == known.constEnd()) {
            known.insert(written, reading);
            m.merged.emplace_back(written, reading);
            m.added.emplace_back(written, reading);
        } else if (*found != reading) {
            m.conflicts.push_back({written, *found, reading});
        }
    }
    return m;
}

// opened_ tells only whether the feed opened; it stays true when loading the model then fails.
bool GtfsImport::open(const QString& path, const Options& options, QString* error)
{
    feed_.setLimits(options.limits);
    // Drops the callback of an earlier import, which would otherwise stay in the feed; watch()
    // sets the new one once the feed's size can be asked for.
    feed_.setProgress({});
    opened_ = feed_.open(path, error, options.folder);
    if (!opened_)
        return false;
    watch(options);
    if (!load(options, error)) {
        *error = path + QStringLiteral(": ") + *error;
        return false;
    }
    return true;
}

bool GtfsImport::openZip(const QByteArray& zip, const Options& options, QString* error)
{
    feed_.setLimits(options.limits);
    feed_.setProgress({});
    opened_ = feed_.openZip(zip, error, options.folder);
    if (opened_)
        watch(options);
    return opened_ && load(options, error);
}

void GtfsImport::watch(const Options& options)
{
    // The size is worked out once, when the callback is made, and not at each read. The caller's
    // function is copied, so options need not outlive this call.
    if (options.progress)
        feed_.setProgress([progress = options.progress, size = feed_.size()](qint64 read) { return progress(read, size); });
}

bool GtfsImport::load(const Options& options, QString* error)
{
    // Starts from an empty model so that nothing of a previously loaded feed remains.
    model_ = GtfsModel{};
    GtfsModel::Options how;
    how.forListing = options.forListing;
    how.maxBytes = options.maxModelBytes;
    return model_.load(feed_, error, how);
}

std::vector<GtfsImport::RouteListing> GtfsImport::listing() const
{
    std::vector<RouteListing> out;
    for (std::size_t r = 0; r < model_.routes.size(); ++r)
        out.push_back({int(r), gtfsPatterns(model_, int(r))});
    return out;
}

int GtfsImport::trip(const QString& tripId, QString* error) const
{
    const int t = model_.tripIndex(tripId.toStdString());
    if (t < 0)
        *error = QCoreApplication::translate("Gtfs", "trips.txt has no trip %1").arg(gtfsQuoted(tripId));
    return t;
}

int GtfsImport::tripOfRoute(const QString& routeId, int direction, QString* error) const
{
    return GtfsRouteImport::chooseTrip(model_, routeId.toStdString(), direction, error);
}

// Builds the parts for one route: number "12" gives 12.hy3, 12tp.csv and 12pos.csv, then
// readings.csv where needed. If the records cannot be written, *out is untouched; if the readings
// fail, it already holds the first three parts, so use it only when this returns true.
bool GtfsImport::files(const GtfsRouteImport& route, const QString& folder, const QString& number, Files* out,
                       QString* error)
{
    const QDir dir(folder);
    const QString hy3Path = dir.filePath(number + QStringLiteral(".hy3"));
    QBuffer hy3;
    hy3.open(QIODevice::WriteOnly);
    if (!Hy3File::write(hy3, route.records, error)) {
        *error = QStringLiteral("%1: %2").arg(hy3Path, *error);
        return false;
    }

    out->parts = {{hy3Path, hy3.data()},
                  {dir.filePath(number + QStringLiteral("tp.csv")), TapeCsvWriter::write(route.announcements)},
                  {dir.filePath(number + QStringLiteral("pos.csv")), gtfsPositionsCsv(route.positions)}};
    out->warnings.clear();
    return readingsFile(route.readings, folder, out, error);
}

// Adds to out->parts and out->warnings without clearing them. A missing readings.csv counts as an
// empty one, and the part is then made even if no reading was added.
bool GtfsImport::readingsFile(const GtfsReadingsMerge::Pairs& offered, const QString& folder, Files* out,
                              QString* error)
{
    const QString readingsPath = QDir(folder).filePath(QStringLiteral("readings.csv"));
    QByteArray existing;
    QFile file(readingsPath);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QCoreApplication::translate("Gtfs", "%1: cannot be read (%2), so the readings cannot be added to it")
                         .arg(readingsPath, file.errorString());
            return false;
        }
        // Checked before readAll(), so an oversized file is never loaded into memory.
        if (file.size() > kMaxReadingsBytes) {
            *error = QCoreApplication::translate("Gtfs", "%1: larger than %2 MB, so the readings are not added to it")
                         .arg(readingsPath)
                         .arg(kMaxReadingsBytes >> 20);
            return false;
        }
        existing = file.readAll();
        // readAll() returns what it got and has no failure value of its own, so an error has to be
        // asked for. Going on with a partial read would yield a part that lacks the rest of the
        // user's file.
        if (file.error() != QFileDevice::NoError) {
            *error = QCoreApplication::translate("Gtfs", "%1: cannot be read (%2), so the readings cannot be added to it")
                         .arg(readingsPath, file.errorString());
            return false;
        }
    }
    out->readings = GtfsReadingsMerge::merge(SpeechReadings::entries(existing), offered);
    // The new entries are added after the file's own bytes, which stay exactly as they are.
    QByteArray readings = existing;
    // Ends an unterminated last line; otherwise the first new entry would run on from it.
    if (!readings.isEmpty() && !readings.endsWith('\n') && !readings.endsWith('\r'))
        readings += '\n';
    readings += SpeechReadings::write(out->readings.added);
    // Passing the simulator's limits only warns: the part is still produced in full.
    if (out->readings.merged.size() > std::size_t(SpeechReadings::kMaxEntries)
        || readings.size() > SpeechReadings::kMaxFileBytes)
        out->warnings << QCoreApplication::translate("Gtfs", "%1 holds %2 readings (%3 bytes): the simulator reads at most %4 in a file "
                                        "of at most %5 bytes")
                             .arg(readingsPath)
                             .arg(out->readings.merged.size())
                             .arg(readings.size())
                             .arg(SpeechReadings::kMaxEntries)
                             .arg(SpeechReadings::kMaxFileBytes);
    // A folder's readings.csv is left alone when the route adds nothing to it.
    if (!out->readings.added.empty() || !file.exists())
        out->parts.push_back({readingsPath, readings});
    return true;
}
