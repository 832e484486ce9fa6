#pragma once
// The in-memory fare table of the route now set: rows 1..301 of stop records.
#include <QString>
#include <array>
#include <cstdint>

struct StopRecord {
    QString Chimei;                       // stop name
    std::int16_t SeiriNum = 0;            // numbered-ticket number issued here
    std::array<std::int16_t, 151> Data{}; // Data[1..150]; Data[0] unused

    bool operator==(const StopRecord&) const = default;
};

class FareTable {
public:
    static constexpr int kRows = 301;
    static constexpr int kColumns = 150;

    // Row 1..301. Out-of-range rows are a programming error (asserted).
    StopRecord& operator()(int row) { return rows_.at(std::size_t(row - 1)); }
    const StopRecord& operator()(int row) const { return rows_.at(std::size_t(row - 1)); }

    void ClearTableData() { rows_.fill(StopRecord{}); }

private:
    std::array<StopRecord, kRows> rows_{};
};
