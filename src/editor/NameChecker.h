#pragma once
// The checks of a stop name (Shift_JIS, the display's two-byte pieces, the 16-dot faces), each
// distinct name checked once: a name shared between rows, undo steps and copies is found again
// by its shared text, so a change re-checks only the names it made.
#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

#include "editor/DotFaceCoverage.h"

class NameChecker {
public:
    struct Finding {
        bool error = false;   // the name cannot be written at all
        QString text;         // without the stop's number
    };

    const std::vector<Finding>& check(const QString& name);

private:
    std::vector<Finding> compute(const QString& name);

    struct Entry {
        QString name;   // holds the text alive, so its address names it
        std::vector<Finding> findings;
    };
    std::unordered_map<const void*, Entry> byText_;
    DotFaceCoverage coverage_;
};
