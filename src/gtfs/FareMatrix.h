#pragma once
// Fares of one route from fare_rules and fare_attributes, indexed by (origin zone,
// destination zone) so that a lookup costs a few hash probes however many rules an
// agency-wide zone table holds. A rule matches a ride when its route_id is empty or the
// route, its origin_id empty or the boarding stop's zone, its destination_id empty or
// the alighting stop's zone. Rules that name zones in contains_id work together: the
// rules of one fare_id with the same route_id, origin_id and destination_id match only
// a ride that passes through every zone their contains_id name (the zones of the stops
// from boarding to alighting, both included). Among the matching rules the lowest price
// is the fare.
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "gtfs/GtfsModel.h"

class FareMatrix {
public:
    FareMatrix(const GtfsModel& model, int route);

    // Yen from a stop of zone `from` to one of zone `to` (-1: the stop has no zone), passing
    // through the zones `passed` (sorted, each once); nothing when no rule matches.
    std::optional<std::int64_t> fare(int from, int to, const std::vector<int>& passed) const;

private:
    struct Through {
        std::int64_t price = 0;
        std::vector<int> zones;  // sorted
    };
    struct Entry {
        std::optional<std::int64_t> lowest;  // of the rules without contains_id
        std::vector<int> through;            // indices into through_
    };
    static std::uint64_t key(int origin, int destination)
    {
        return (std::uint64_t(std::uint32_t(origin + 1)) << 32) | std::uint32_t(destination + 1);
    }
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::vector<Through> through_;
};
