#include "gtfs/FareMatrix.h"

FareMatrix::FareMatrix(const GtfsModel& model, const std::string& routeId) : prices_(model.farePrices)
{
    for (const GtfsFareRule& rule : model.fareRules) {
        if (rule.routeId.empty() || rule.routeId == routeId)
            rules_.push_back(&rule);
    }
}

std::optional<std::int64_t> FareMatrix::fare(const std::string& from, const std::string& to)
{
    const auto key = std::make_pair(from, to);
    if (const auto found = memo_.find(key); found != memo_.end())
        return found->second;
    std::optional<std::int64_t> lowest;
    for (const GtfsFareRule* rule : rules_) {
        if (!rule->originId.empty() && rule->originId != from)
            continue;
        if (!rule->destinationId.empty() && rule->destinationId != to)
            continue;
        const std::int64_t price = prices_[std::size_t(rule->fare)];
        if (!lowest || price < *lowest)
            lowest = price;
    }
    memo_.emplace(key, lowest);
    return lowest;
}
