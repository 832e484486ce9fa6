#include "gps/RouteProgress.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMetresPerRadian = GeoDistance::kEarthRadius;

double longitudeDelta(double from, double to)
{
    double d = to - from;
    if (d > 180)
        d -= 360;
    else if (d < -180)
        d += 360;
    return d;
}

} // namespace

RouteProgress::RouteProgress(const std::vector<StopPosition>& stops, Limits limits) : limits_(limits)
{
    const std::size_t n = stops.size();
    along_.assign(n, 0);
    departure_.assign(n, limits_.departure);
    std::vector<std::size_t> known;
    for (std::size_t k = 0; k < n; ++k) {
        if (stops[k].point && stops[k].point->valid())
            known.push_back(k);
        if (stops[k].radius > 0)
            departure_[k] = stops[k].radius;
    }
    if (known.size() < 2)
        return;
    status_ = Status::NoFix;
    double start = 0;
    for (std::size_t i = 0; i + 1 < known.size(); ++i) {
        const GeoPoint a = *stops[known[i]].point;
        const GeoPoint b = *stops[known[i + 1]].point;
        Segment s;
        s.a = a;
        s.cosLat = std::cos(a.lat * GeoDistance::kRadians);
        s.bx = longitudeDelta(a.lon, b.lon) * GeoDistance::kRadians * s.cosLat * kMetresPerRadian;
        s.by = (b.lat - a.lat) * GeoDistance::kRadians * kMetresPerRadian;
        s.length2 = s.bx * s.bx + s.by * s.by;
        s.start = start;
        s.length = GeoDistance::metres(a, b);
        start += s.length;
        segments_.push_back(s);
    }
    // Stops on the line where they have a position; the others in between by their order.
    for (std::size_t i = 0; i < known.size(); ++i)
        along_[known[i]] = i < segments_.size() ? segments_[i].start : start;
    for (std::size_t k = 0; k < known.front(); ++k)
        along_[k] = 0;
    for (std::size_t k = known.back() + 1; k < n; ++k)
        along_[k] = start;
    for (std::size_t i = 0; i + 1 < known.size(); ++i) {
        const std::size_t from = known[i], to = known[i + 1];
        for (std::size_t k = from + 1; k < to; ++k)
            along_[k] = along_[from] + (along_[to] - along_[from]) * double(k - from) / double(to - from);
    }
}

int RouteProgress::stopAhead(double progress) const
{
    for (std::size_t k = 0; k < along_.size(); ++k) {
        if (along_[k] + departure_[k] > progress)
            return int(k + 1);
    }
    return int(along_.size());
}

std::optional<RouteProgress::Match> RouteProgress::match(GeoPoint p) const
{
    // Where the line comes near the fix more than once (a loop, a road taken both
    // ways), the place near the progress so far is the bus's: the nearest to the
    // fix, a place further along than the off-route distance weighing the more the
    // further it is; a place beyond a jump only when there is none near.
    const double reference = progress_ ? *progress_ : along(std::clamp(shown_, 1, stopCount()));
    std::optional<Match> near, ahead, any;
    double nearCost = INFINITY, aheadCost = INFINITY, anyCost = INFINITY;
    double nearest = INFINITY;
    for (const Segment& s : segments_) {
        const double dx = longitudeDelta(s.a.lon, p.lon) * GeoDistance::kRadians * s.cosLat * kMetresPerRadian;
        const double dy = (p.lat - s.a.lat) * GeoDistance::kRadians * kMetresPerRadian;
        const double t = s.length2 > 0 ? std::clamp((dx * s.bx + dy * s.by) / s.length2, 0.0, 1.0) : 0.0;
        const double offset = std::hypot(dx - t * s.bx, dy - t * s.by);
        nearest = std::min(nearest, offset);
        if (offset > limits_.offRoute)
            continue;
        const Match m{s.start + t * s.length, offset};
        const double cost = offset + std::max(0.0, std::abs(m.along - reference) - limits_.offRoute) / 2;
        auto keep = [&m, cost](std::optional<Match>& best, double& bestCost) {
            if (cost < bestCost) {
                best = m;
                bestCost = cost;
            }
        };
        if (std::abs(m.along - reference) <= limits_.jump)
            keep(near, nearCost);
        else if (m.along > reference)
            keep(ahead, aheadCost);
        keep(any, anyCost);
    }
    if (near)
        return near;
    if (ahead)
        return ahead;
    if (any)
        return any;
    return Match{0, nearest};
}

RouteProgress::Step RouteProgress::fix(GeoPoint position)
{
    if (segments_.empty() || !position.valid())
        return {};
    const auto m = match(position);
    offset_ = m->offset;
    if (m->offset > limits_.offRoute) {
        status_ = Status::OffRoute;
        return {};
    }
    status_ = Status::OnRoute;
    const int shown = std::clamp(shown_, 1, stopCount());
    // Before the first fix, the bus is taken to be where the display is.
    const bool first = !progress_;
    const double before = first ? along(shown) : *progress_;
    const double after = first ? m->along : std::max(before, m->along);
    progress_ = after;
    const int target = stopAhead(after);
    // Only a stop left since the last fix steps: where the driver has stepped back,
    // the display stays until the bus leaves another stop.
    if ((!first && target <= stopAhead(before)) || target <= shown)
        return {};
    Step step;
    step.stop = target;
    step.kind = target == shown + 1 && after - before <= limits_.jump ? Step::Kind::Next : Step::Kind::GoTo;
    shown_ = target;
    return step;
}
