#pragma once
// Importing a route from a GTFS-JP feed, the one way both `fd-data import-gtfs` and the
// route editor do it: open the feed (bounded in time and memory whatever it holds), list
// its routes and their stop patterns, build a trip as the simulator's route (fare data
// records, numbered tickets, names, announcements, readings, positions), and make the
// files that route becomes in a folder, its readings merged into those already there.
// Callers only gather the choices and show what this reports.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

#include "core/SafeFile.h"
#include "gtfs/GtfsFeed.h"
#include "gtfs/GtfsModel.h"
#include "gtfs/GtfsRouteImport.h"

// readings.csv of a folder with a route's readings added: the entries already there stay,
// in their order, with their readings; the new ones follow. A name already there with
// another reading keeps the one there, and the pair is listed as a conflict.
struct GtfsReadingsMerge {
    using Pairs = std::vector<std::pair<QString, QString>>;
    struct Conflict {
        QString written, kept, offered;
    };
    Pairs merged;
    Pairs added;
    std::vector<Conflict> conflicts;
    std::size_t existing = 0;

    static GtfsReadingsMerge merge(const Pairs& existing, const Pairs& offered);
};

class GtfsImport {
public:
    struct Options {
        QString folder;           // the feed's folder inside an archive that holds several
        bool forListing = false;  // fares and readings are not needed
        GtfsFeed::Limits limits;
        std::size_t maxModelBytes = GtfsModel::kMaxBytes;
        // Called as the feed is read, with the text read so far and the feed's stated size;
        // false stops the reading, and open() fails (stopped() tells it was asked to).
        std::function<bool(qint64 read, qint64 size)> progress;
    };

    // Reads the feed at path (a .zip or a folder). False with a message naming the feed;
    // feedFound() then tells whether there was a feed to read (a folder or an archive, whose
    // contents were refused) or none at all.
    bool open(const QString& path, const Options& options, QString* error);
    bool feedFound() const { return opened_ || feed_.archiveRead(); }
    bool stopped() const { return feed_.stopped(); }
    // The same for a zip archive in memory.
    bool openZip(const QByteArray& zip, const Options& options, QString* error);

    const GtfsModel& model() const { return model_; }
    // What is worth knowing about the feed (a file read as Shift_JIS, rows left out).
    const QStringList& warnings() const { return model_.warnings; }

    // Each route with its distinct stop patterns, in file order.
    struct RouteListing {
        int route = -1;
        std::vector<GtfsPattern> patterns;
    };
    std::vector<RouteListing> listing() const;

    // The trip by its trip_id, or the route's trip with the most stops (direction 0 or 1, or -1
    // for either); -1 with a message.
    int trip(const QString& tripId, QString* error) const;
    int tripOfRoute(const QString& routeId, int direction, QString* error) const;

    bool build(int trip, GtfsRouteImport* route, QString* error) const { return route->build(model_, trip, error); }

    // The files route `number` (digits, no leading zeros) becomes in folder: <number>.hy3,
    // <number>tp.csv, readings.csv merged with the folder's own, <number>pos.csv. False with a
    // message when the folder's readings.csv cannot be read (it is never replaced unread).
    struct Files {
        std::vector<SafeFile::Part> parts;
        GtfsReadingsMerge readings;
        QStringList warnings;
    };
    static bool files(const GtfsRouteImport& route, const QString& folder, const QString& number, Files* out,
                      QString* error);
    // Only the readings: folder's readings.csv with these added, appended to out->parts (not
    // when a file there gains nothing), the merge in out->readings, its warnings added.
    static bool readingsFile(const GtfsReadingsMerge::Pairs& offered, const QString& folder, Files* out,
                             QString* error);

private:
    void watch(const Options& options);
    bool load(const Options& options, QString* error);

    GtfsFeed feed_;
    GtfsModel model_;
    bool opened_ = false;
};
