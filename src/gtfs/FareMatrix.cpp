/*
 * Sorts the fare rules that apply to one route into a hash table by zone pair, then answers a ride
 * by probing that table. The constructor keeps a single lowest price per pair for plain rules, and
 * gathers rules with contains_id into through_, which the entries point to by index. fare() takes
 * the lowest price over the exact zones and the kAny ones.
 */
#include "gtfs/FareMatrix.h"

#include <algorithm>
#include <map>
#include <tuple>

FareMatrix::FareMatrix(const GtfsModel& model, int route)
{
    std::map<std::tuple<int, int, int, int>, std::size_t> groups;  // (fare, route, origin, destination)
    for (const GtfsFareRule& rule : model.fareRules) {
        if (rule.route != GtfsFareRule::kAny && rule.route != route)
            continue;
        const std::int64_t price = model.farePrices[std::size_t(rule.fare)];
        Entry& entry = entries_[key(rule.origin, rule.destination)];
        if (rule.contains == GtfsFareRule::kAny) {
            if (!entry.lowest || price < *entry.lowest)
                entry.lowest = price;
            continue;
        }
        // The value offered is the index a new group is about to get. Rules of one fare from zone
        // 1 to 2 containing 4 and 5 share one group with zones {4, 5}, so a ride through {1, 2, 4}
        // does not match it.
        const auto [it, added] =
            groups.emplace(std::make_tuple(rule.fare, rule.route, rule.origin, rule.destination), through_.size());
        if (added) {
            through_.push_back({price, {}});
            entry.through.push_back(int(it->second));
        }
        through_[it->second].zones.push_back(rule.contains);
    }
    // std::includes in fare() needs sorted input, and it would want a zone listed twice to be
    // passed twice.
    for (Through& t : through_) {
        std::sort(t.zones.begin(), t.zones.end());
        t.zones.erase(std::unique(t.zones.begin(), t.zones.end()), t.zones.end());
    }
}

std::optional<std::int64_t> FareMatrix::fare(int from, int to, const std::vector<int>& passed) const
{
    std::optional<std::int64_t> lowest;
    auto consider = [&](int origin, int destination) {
        const auto found = entries_.find(key(origin, destination));
        if (found == entries_.end())
            return;
        const Entry& entry = found->second;
        if (entry.lowest && (!lowest || *entry.lowest < *lowest))
            lowest = entry.lowest;
        for (const int t : entry.through) {
            const Through& through = through_[std::size_t(t)];
            // The price is compared first, which spares the zone comparison for a group that
            // cannot lower the fare.
            if ((!lowest || through.price < *lowest)
                && std::includes(passed.begin(), passed.end(), through.zones.begin(), through.zones.end()))
                lowest = through.price;
        }
    };
    for (const int origin : {from, GtfsFareRule::kAny}) {
        for (const int destination : {to, GtfsFareRule::kAny}) {
            consider(origin, destination);
            // The second round would look up the same key again.
            if (to == GtfsFareRule::kAny)
                break;
        }
        if (from == GtfsFareRule::kAny)
            break;
    }
    return lowest;
}
