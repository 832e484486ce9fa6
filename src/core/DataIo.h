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

    // Route setting's load: the file for an entry of routeText and startSection. The entry becomes
    // RouteText and StartSection only when the file loads; a rejected entry leaves the route on the
    // panel whole, so stepping it and its route number stay right.
    LoadResult LoadRoute(const QString& path, const QString& routeText, std::int16_t startSection);

    // The rows that hold the current route, never beyond the table.
    int lastRow() const;

    static QString missingFileMessage();
};
