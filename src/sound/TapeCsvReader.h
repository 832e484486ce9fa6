#pragma once
// Reads an announcement data file (code page 932) by the list-input rules:
// commas and line ends separate fields, a quoted text may hold commas, a
// numeric field without a number reads 0; three fields per announcement and
// as many announcements as the file has lines. Blank lines at the end are not
// announcements.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "sound/TapeItem.h"

class QIODevice;

struct TapeCsvResult {
    enum class Status { Ok, ReadError, NoLines, FieldsRanOut, TooManyEntries, Overflow, TooLarge };
    Status status = Status::Ok;
    std::int32_t lineCount = 0;   // lines counted before the fields were read
    std::vector<TapeItem> items;  // lineCount entries; those read before a failure are filled
    bool ok() const { return status == Status::Ok; }
};

class TapeCsvReader {
public:
    // Far above any route's announcements; a larger file is refused unread.
    static constexpr qsizetype kMaxFileBytes = 1024 * 1024;
    static constexpr std::int32_t kMaxLines = 10000;

    static TapeCsvResult read(const QByteArray& bytes);
    static TapeCsvResult read(QIODevice& device);  // device open for reading
    static TapeCsvResult readFile(const QString& path);

    // Lines as counted by a line-by-line read: each CR LF, CR or LF ends one, and
    // text after the last one is one more.
    static std::int32_t countLines(const QByteArray& bytes);
    // bytes without the blank (empty or space-only) lines at its end.
    static QByteArray withoutTrailingBlankLines(const QByteArray& bytes);

private:
    static TapeCsvResult readAllLines(const QByteArray& bytes);
};
