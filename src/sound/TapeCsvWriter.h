#pragma once
// Writes an announcement data file as TapeCsvReader reads it: code page 932, CR LF,
// one announcement a line, the text always in double quotes.
#include <QByteArray>
#include <QString>
#include <vector>

#include "sound/TapeItem.h"

class TapeCsvWriter {
public:
    // A text's double quotes become ” and its line breaks spaces (the reader could not
    // take them back); characters code page 932 lacks become "?" as Cp932::encode does:
    // canWrite tells beforehand.
    static QByteArray write(const std::vector<TapeItem>& items);
    static bool canWrite(const QString& text);
};
