#pragma once
// Small routes for the position tests: places given as metres north and east of a
// point in Tokyo, exact on the sphere the rule measures on.
#include <vector>

#include "gps/GeoPoint.h"
#include "gps/StopPositions.h"

namespace route_fixture {

inline constexpr GeoPoint kOrigin{35.681, 139.767};

inline GeoPoint at(double north, double east)
{
    const double lat = kOrigin.lat + north / GeoDistance::kEarthRadius / GeoDistance::kRadians;
    const double lon = kOrigin.lon + east / (GeoDistance::kEarthRadius * std::cos(lat * GeoDistance::kRadians)) /
                                         GeoDistance::kRadians;
    return {lat, lon};
}

// Stops due north at these distances from the first.
inline std::vector<StopPosition> northbound(const std::vector<double>& metres)
{
    std::vector<StopPosition> stops;
    for (double m : metres)
        stops.push_back({at(m, 0), 0});
    return stops;
}

} // namespace route_fixture
