#pragma once
// The fare data module: the fare table of the route now set and the state of the run.
#include <QString>
#include <cstdint>

#include "core/FareTable.h"

class DataIo {
public:
    FareTable Table;
    std::int16_t RecordCount = 0;
    std::int16_t CurrentIndex = 0;   // zero-based; the stop shown is row CurrentIndex + 1
    std::int16_t StartSection = 0;
    QString RouteText;

    struct LoadResult {
        bool ok = false;
        QString message;   // what the user is told when !ok
    };

    // Reads a fare data file into the table. A rejected file leaves the table,
    // RecordCount and CurrentIndex exactly as they were.
    LoadResult LoadFareFile(const QString& path);

    // Writes one cell: column 1 the name, 2 the ticket number, 3..152 data 1..150.
    // Returns false for a row or column out of range.
    bool SetTableData(int row, int column, const QString& text);
    bool SetTableData(int row, int column, int value);

    // The rows that hold the current route, never beyond the table.
    int lastRow() const;

    static QString missingFileMessage();
};
