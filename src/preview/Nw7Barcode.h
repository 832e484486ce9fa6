#pragma once
// NW-7 (Codabar) symbols for the ticket's barcode: the data of a stop and the
// widths of its bars and spaces.
#include <QString>
#include <optional>
#include <vector>

#include "preview/TicketPlugin.h"

class Nw7Barcode {
public:
    // Value of a data or start/stop character for the modulus 16 check,
    // -1 when the character is not in the symbology.
    static int value(QChar c);
    // The check character that makes the sum of all characters a multiple of 16.
    static QChar checkCharacter(const QString& startDataStop);

    // The full symbol (start, data, check, stop) of a route and stop, or nothing
    // when they are outside the plug-in's ranges or do not fit the digits.
    static std::optional<QString> symbolFor(const TicketPlugin& plugin, int route, int stopNo);

    // Widths of the elements, starting with a bar and alternating, with a narrow
    // gap between characters. Empty when a character is not in the symbology.
    static std::vector<int> elements(const QString& symbol, int narrow, int wide);
    static int width(const QString& symbol, int narrow, int wide);

    // Longest symbol the plug-in can produce, for checking that it fits its box.
    static QString longestSymbol(const TicketBarcodeSpec& layout);
};
