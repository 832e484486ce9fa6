#pragma once
// The progress of a bus along its route, from position fixes: the route is the line
// through the stops' positions in order; each fix is projected onto it and progress
// only moves forward. When progress passes the stop the display shows by the
// departure distance, the display steps to the next stop ("データ送り"); a jump of more
// than a kilometre, or past several stops at once, goes straight to the stop ahead.
// A fix far from the line is ignored. Plain logic: the caller runs the step.
#include <cstdint>
#include <optional>
#include <vector>

#include "gps/GeoPoint.h"
#include "gps/StopPositions.h"

class RouteProgress {
public:
    struct Limits {
        double departure = 30;    // metres past a stop without a radius
        double offRoute = 200;    // a fix further from the line is ignored
        double jump = 1000;       // further along the line at once is a jump
    };

    enum class Status { NoFix, OnRoute, OffRoute, NoRoute };

    // What the display should do after a fix.
    struct Step {
        enum class Kind { None, Next, GoTo };
        Kind kind = Kind::None;
        int stop = 0;   // the stop it shows afterwards (1-based)
        bool operator==(const Step&) const = default;
    };

    RouteProgress() = default;
    // The route's stops; stops without a position lie on the line between their
    // neighbours that have one. Fewer than two positions: NoRoute.
    explicit RouteProgress(const std::vector<StopPosition>& stops, Limits limits);
    explicit RouteProgress(const std::vector<StopPosition>& stops) : RouteProgress(stops, Limits{}) {}

    // The stop the display shows now (1-based), told by the console after every
    // change, the driver's own steps included. The rule goes on from there.
    void setShownStop(int stop) { shown_ = stop; }
    int shownStop() const { return shown_; }

    // One fix; returns the step it causes (the shown stop is then that step's).
    Step fix(GeoPoint position);

    Status status() const { return status_; }
    // Metres along the line (meaningful once a fix was on the route).
    std::optional<double> progress() const { return progress_; }
    // The last fix's distance from the line, in metres.
    double offset() const { return offset_; }
    int stopCount() const { return int(along_.size()); }
    // Metres along the line of stop k (1-based).
    double along(int stop) const { return along_[std::size_t(stop - 1)]; }

private:
    struct Segment {
        GeoPoint a;
        double cosLat = 1;
        double bx = 0, by = 0;   // b - a in metres, on the plane tangent at a
        double length2 = 0;
        double start = 0;        // metres along the line at a
        double length = 0;       // great-circle length
    };
    struct Match {
        double along = 0;
        double offset = 0;
    };
    // The stop the display should show at a progress: the first not yet left.
    int stopAhead(double progress) const;
    std::optional<Match> match(GeoPoint p) const;

    Limits limits_;
    std::vector<Segment> segments_;
    std::vector<double> along_;       // per stop
    std::vector<double> departure_;   // per stop: metres past it that leave it
    std::optional<double> progress_;
    double offset_ = 0;
    int shown_ = 1;
    Status status_ = Status::NoRoute;
};
