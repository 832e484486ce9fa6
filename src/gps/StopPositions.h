#pragma once
// The stops' positions of a route, "<route>pos.csv" beside its fare file: UTF-8,
// the header "stop,lat,lon" with an optional "radius_m", then one line per stop
// record (1-based record number, decimal degrees, the stop's radius in metres).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "gps/GeoPoint.h"

struct StopPosition {
    std::optional<GeoPoint> point;   // none: missing or unusable
    double radius = 0;               // metres; 0 when not given
    bool operator==(const StopPosition&) const = default;
};

class StopPositions {
public:
    // Consecutive stops further apart than this are named as a problem.
    static constexpr double kMaxGap = 50000;

    // The file's name for a fare file "<route>.hy3": "<route>pos.csv" in its folder.
    static QString pathFor(const QString& fareFile);

    // Most records a route has.
    static constexpr int kMaxStops = 301;

    // Reads the file's bytes for a route of stopCount records (-1 when unknown: as
    // many as the highest stop number read). names[k-1] names stop k in problems.
    // False with `error` when nothing can be used (not UTF-8, no header); rows that
    // cannot be used are left out and named in problems().
    bool read(const QByteArray& bytes, int stopCount, QString* error, const QStringList& names = {});

    // The file's bytes for these stops (records without a position are left out).
    static QByteArray write(const std::vector<StopPosition>& stops);

    // Stop k (1-based) of the records read; stops() has stopCount entries.
    const std::vector<StopPosition>& stops() const { return stops_; }
    // What is wrong, one line each, with the stop's number and name when known:
    // unreadable rows, missing and out-of-range positions, stops far apart.
    const QStringList& problems() const { return problems_; }
    // Only the rows that could not be used (the first lines of problems()).
    const QStringList& lineProblems() const { return lineProblems_; }

    // What the checks find in positions given in any way, for each tool to word.
    struct Finding {
        enum class Kind { Missing, OutOfRange, FarApart };
        Kind kind = Kind::Missing;
        int stop = 0;        // 1-based; of two stops far apart, the second
        double metres = 0;   // how far apart
    };
    static std::vector<Finding> findings(const std::vector<StopPosition>& stops);
    // The findings worded as problems() words them.
    static QStringList check(const std::vector<StopPosition>& stops, const QStringList& names = {});

    // A number as the file writes it: at most 9 decimals, no trailing zeros.
    static QByteArray decimal(double v);

private:
    std::vector<StopPosition> stops_;
    QStringList problems_;
    QStringList lineProblems_;
};
