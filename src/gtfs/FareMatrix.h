#pragma once
// Fares between stops of one route from fare_rules and fare_attributes: among the
// rules whose route_id is empty or the route, origin_id empty or the boarding
// stop's zone, destination_id empty or the alighting stop's zone, the lowest price.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gtfs/GtfsModel.h"

class FareMatrix {
public:
    FareMatrix(const GtfsModel& model, const std::string& routeId);

    // Yen from a stop of zone `from` to one of zone `to`; nothing when no rule matches.
    std::optional<std::int64_t> fare(const std::string& from, const std::string& to);

private:
    std::vector<const GtfsFareRule*> rules_;  // those of the route or of every route
    const std::vector<std::int64_t>& prices_;
    std::map<std::pair<std::string, std::string>, std::optional<std::int64_t>> memo_;
};
