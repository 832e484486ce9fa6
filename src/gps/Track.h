#pragma once
// A recorded ride: positions with their times, read from a GPX or NMEA file.
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

#include "gps/GeoPoint.h"

class QIODevice;

struct TrackPoint {
    qint64 timeMs = 0;   // ms since 1970-01-01T00:00Z (or since the track's first day)
    GeoPoint position;
};

struct Track {
    // A track file holds at most this many points and bytes: more is refused
    // rather than read into memory.
    static constexpr qsizetype kMaxPoints = 500000;
    static constexpr qint64 kMaxBytes = qint64(256) << 20;
    // Skipped lines are counted; this many are named.
    static constexpr int kNamedSkips = 5;

    std::vector<TrackPoint> points;   // times strictly increasing
    int skipped = 0;                  // points or lines left out
    QStringList skips;                // the first few, "line N: why"

    void skip(qint64 line, const QString& why)
    {
        ++skipped;
        if (skips.size() < kNamedSkips)
            skips << QStringLiteral("line %1: %2").arg(line).arg(why);
    }
    // Adds a point unless its time goes back (skipped) or repeats the last one.
    // False when the track is full.
    bool add(const TrackPoint& point, qint64 line);
    // One line for the user: "N points, M skipped (line 4: ..., ...)".
    QString summary() const;
};

namespace TrackFile {

enum class Format { Gpx, Nmea };

// GPX 1.1 track points (trkpt with time) or NMEA 0183 ($..RMC with $..GGA).
// False with `error` when no point can be used or the file is too large.
bool readGpx(QIODevice& device, Track& track, QString* error);
bool readNmea(QIODevice& device, Track& track, QString* error);
// By the file's name (.gpx, .nmea), else by its first character.
bool read(const QString& path, Track& track, QString* error);

} // namespace TrackFile
