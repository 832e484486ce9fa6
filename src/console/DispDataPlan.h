#pragma once
// What DispData writes into the six fare digits for one stop.
#include <QVariant>
#include <array>
#include <optional>

#include "core/FareTable.h"

class SettingsStore;

struct DispDataPlan {
    std::array<std::optional<QVariant>, 7> value;   // 1..6; empty: the digit is not touched

    // Fares from startSection to 6 (doubled at night except -1, in 32 bits so a
    // large fare never overflows), then the information digits A to D.
    static DispDataPlan compute(const StopRecord& row, int n, int startSection, bool lateNight,
                                const SettingsStore& settings, const QString& routeText);
};
