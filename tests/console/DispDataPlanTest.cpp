/*
 * Checks the plan that turns one stop record, the settings and the route text into values for the
 * six fare digits, with no window involved. Fares fill the digits from the start section on, late
 * night doubles them, and information digits then replace them. Each test calls compute() and
 * reads the optional values that the plan carries.
 */
#include "console/DispDataPlan.h"

#include <gtest/gtest.h>

#include "settings/SettingsStore.h"

namespace {

// Digits 1 to 6 get 110, 120, -1, 140, 150 and 160. Column 150 lies far beyond the digits and can
// show up just through an information digit.
StopRecord sampleRow()
{
    StopRecord r;
    r.Chimei = QStringLiteral("駅前");
    r.SeiriNum = 7;
    for (int k = 1; k <= 6; ++k)
        r.Data[std::size_t(k)] = std::int16_t(100 + 10 * k);
    r.Data[3] = -1;
    r.Data[150] = 42;
    return r;
}

// Lists the digits the plan sets. An entry without a value is not the same as one holding 0.
std::vector<int> touched(const DispDataPlan& p)
{
    std::vector<int> out;
    for (int i = 1; i <= 6; ++i)
        if (p.value[std::size_t(i)])
            out.push_back(i);
    return out;
}

} // namespace

TEST(DispDataPlan, FaresFromTheStartSection)
{
    SettingsStore s;
    const StopRecord row = sampleRow();
    EXPECT_EQ(touched(DispDataPlan::compute(row, 1, 1, false, s, {})), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(touched(DispDataPlan::compute(row, 4, 4, false, s, {})), (std::vector<int>{4, 5, 6}));
    // Section 7 lies past the last digit, so no fare is placed.
    EXPECT_TRUE(touched(DispDataPlan::compute(row, 7, 7, false, s, {})).empty());
    const DispDataPlan p = DispDataPlan::compute(row, 1, 1, false, s, {});
    EXPECT_EQ(p.value[1]->toInt(), 110);
    EXPECT_EQ(p.value[3]->toInt(), -1);
}

TEST(DispDataPlan, LateNightDoublesAllButTheMarker)
{
    SettingsStore s;
    StopRecord row = sampleRow();
    row.Data[1] = 230;
    row.Data[2] = 20000;   // beyond 16 bits when doubled: shown as any other value
    const DispDataPlan p = DispDataPlan::compute(row, 1, 1, true, s, {});
    EXPECT_EQ(p.value[1]->toInt(), 460);
    EXPECT_EQ(p.value[2]->toInt(), 40000);
    // Doubling the marker would give -2, which is no longer the marker.
    EXPECT_EQ(p.value[3]->toInt(), -1);
}

TEST(DispDataPlan, InformationDigitsOverrideFaresInOrder)
{
    const StopRecord row = sampleRow();
    {
        SettingsStore s;
        s.Check3[1] = 1;       // B: ticket number on digit 1
        s.Combo4[1] = 0;
        const DispDataPlan p = DispDataPlan::compute(row, 5, 1, false, s, {});
        EXPECT_EQ(p.value[1]->toInt(), 7);
    }
    {
        SettingsStore s;
        s.Check3[0] = 1;       // A, counted from 0, on digit 2
        s.Combo4[0] = 1;
        // This switch makes A count from 0; with it off the same stop gives 1.
        s.Check3[4] = 1;
        EXPECT_EQ(DispDataPlan::compute(row, 1, 1, false, s, {}).value[2]->toInt(), 0);
        s.Check3[4] = 0;
        EXPECT_EQ(DispDataPlan::compute(row, 1, 1, false, s, {}).value[2]->toInt(), 1);
    }
    {
        SettingsStore s;
        s.Check3[2] = 1;       // C: the route as entered
        s.Combo4[2] = 5;
        EXPECT_EQ(DispDataPlan::compute(row, 1, 1, false, s, QStringLiteral("00123")).value[6]->toString(),
                  QStringLiteral("00123"));
    }
    {
        SettingsStore s;
        s.Check3[3] = 1;       // D: column 150 on digit 6; A on the same digit loses to it
        // The choices count from 0: 149 means column 150 and 5 means digit 6. Starting at section
        // 7 keeps fares out, so digit 6 alone is set.
        s.Combo4[4] = 149;
        s.Combo4[3] = 5;
        s.Check3[0] = 1;
        s.Combo4[0] = 5;
        const DispDataPlan p = DispDataPlan::compute(row, 9, 7, false, s, {});
        EXPECT_EQ(touched(p), (std::vector<int>{6}));
        EXPECT_EQ(p.value[6]->toInt(), 42);
    }
}
