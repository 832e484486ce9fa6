#pragma once
// A fare chart the way operators publish it: a triangle with one row per stop in route order
// (the stop where one gets off) holding the fares from each earlier stop (where one boarded and
// took its numbered ticket).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "core/FareTable.h"

class FareChart {
public:
    // Row s (0-based) holds s fares: from stops 0 .. s-1.
    struct Row {
        QString name;
        std::vector<std::int16_t> fares;
    };

    std::vector<Row> rows;

    int stopCount() const { return int(rows.size()); }
    // The fare from stop `from` to stop `to` (0-based, from < to).
    std::int16_t fare(int to, int from) const { return rows[std::size_t(to)].fares[std::size_t(from)]; }

    // A chart of the given stops from a rule: `base` for one ticket-number step, `perStep` more for
    // every further step, rounded to 10 yen (halves up) and kept within -32768..32767.
    static FareChart fromRule(const QStringList& names, int base, double perStep);
    static std::int16_t ruleFare(int steps, int base, double perStep);

    // CHART.csv (UTF-8): one line per stop, the name, then the fares from ticket 1, 2, ... up to
    // the stop before it (the first line is the name alone). Blank lines are skipped, and so are
    // the empty fields a spreadsheet pads its rows with. Fails naming the wrong line.
    static bool readCsv(const QByteArray& csv, FareChart& out, QString* error = nullptr);

    // Stops numbered 1, 2, 3, ... with ticket s issued at stop s; column k of stop s is the fare
    // from ticket k, 0 for tickets not yet issued. Needs stops with at most kMaxTickets + 1 rows.
    std::vector<StopRecord> records() const;

    // Writes the chart into stops of the same count: column k of stop s becomes the fare from the
    // stop that issues ticket k (its SeiriNum), 0 for tickets not yet issued; columns above the
    // highest ticket number in use are left alone. Names and ticket numbers are kept.
    void writeInto(std::vector<StopRecord>& stops) const;

    // The chart that writeInto would have produced stops from: fare(to, from) = column
    // SeiriNum(from) of stop `to`, 0 when that stop issues no ticket 1..150.
    static FareChart fromStops(const std::vector<StopRecord>& stops);

    static constexpr int kMaxTickets = FareTable::kColumns;

    // The data column that holds the fares from a stop: its ticket number 1..150, else 0 (the
    // stop issues no ticket, so no fare from it has a place).
    static int ticketColumn(const StopRecord& from);

    // One cell of the chart as a user edits it: the fare from stop `from` to stop `to`.
    struct Cell {
        int to = 0;
        int from = 0;
        std::int16_t value = 0;
    };
    // What a cell shows: the number, or "なし" for the -1 marker (no ticket sold there).
    static QString cellText(std::int16_t value);
    // Takes what cellText shows, "-" and "−" for -1 as well, an empty cell as 0.
    static bool parseCellText(const QString& text, std::int16_t& value, QString* error = nullptr);
};
