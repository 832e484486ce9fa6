/*
 * Works out what each fare digit is to show without writing to the panel. Fares go in first and
 * the information digits after them, so an information digit replaces a fare, and the later of two
 * on the same digit wins.
 */
#include "console/DispDataPlan.h"

#include "settings/SettingsStore.h"

namespace {

// The digit chosen by a "1".."6" list (index 0..5); nothing for no selection.
std::optional<int> digitOf(std::int16_t index)
{
    if (index < 0 || index > 5)
        return std::nullopt;
    return index + 1;
}

} // namespace

DispDataPlan DispDataPlan::compute(const StopRecord& row, int n, int startSection, bool lateNight,
                                   const SettingsStore& s, const QString& routeText)
{
    DispDataPlan plan;
    // Start section 3 leaves digits 1 and 2 empty; above 6 no fare is set.
    for (int i = std::max(startSection, 1); i <= 6; ++i) {
        int v = row.Data[std::size_t(i)];
        if (lateNight && v != -1)
            v *= 2;
        plan.value[std::size_t(i)] = QVariant(v);
    }
    auto put = [&](std::int16_t listIndex, const QVariant& v) {
        if (const auto d = digitOf(listIndex))
            plan.value[std::size_t(*d)] = v;
    };
    if (s.Check3[0] != 0)
        put(s.Combo4[0], QVariant(s.Check3[4] != 0 ? n - 1 : n));
    if (s.Check3[1] != 0)
        put(s.Combo4[1], QVariant(int(row.SeiriNum)));
    if (s.Check3[2] != 0)
        put(s.Combo4[2], QVariant(routeText));
    if (s.Check3[3] != 0) {
        // The list index counts from 0, so no selection (-1) gives 0 and is dropped. This fare is
        // not doubled at night.
        const int k = s.Combo4[4] + 1;
        if (k >= 1 && k <= FareTable::kColumns)
            put(s.Combo4[3], QVariant(int(row.Data[std::size_t(k)])));
    }
    return plan;
}
