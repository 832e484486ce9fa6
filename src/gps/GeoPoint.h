#pragma once
// A position in decimal degrees (WGS-84) and the distances the route rule uses.
#include <cmath>

struct GeoPoint {
    double lat = 0;
    double lon = 0;

    bool valid() const
    {
        return std::isfinite(lat) && std::isfinite(lon) && lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180;
    }
    bool operator==(const GeoPoint&) const = default;
};

namespace GeoDistance {

// The mean radius of the WGS-84 ellipsoid, in metres: the one Qt Positioning's
// QGeoCoordinate::distanceTo() uses with the same haversine formula.
inline constexpr double kEarthRadius = 6371007.2;
inline constexpr double kRadians = 3.14159265358979323846 / 180.0;

// Great-circle distance in metres.
inline double metres(GeoPoint a, GeoPoint b)
{
    const double dlat = (b.lat - a.lat) * kRadians;
    const double dlon = (b.lon - a.lon) * kRadians;
    const double s = std::sin(dlat / 2);
    const double t = std::sin(dlon / 2);
    const double h = s * s + std::cos(a.lat * kRadians) * std::cos(b.lat * kRadians) * t * t;
    return 2 * kEarthRadius * std::atan2(std::sqrt(h), std::sqrt(1 - h));
}

} // namespace GeoDistance
