#pragma once
// The fare data file (.hy3) and its editable CSV form.
//
// .hy3 layout, little-endian, packed:
//   int16 count N, then N records of
//   uint16 L, L bytes of the stop name (code page 932), int16 SeiriNum, 150 x int16 Data[1..150].
// A record takes 304 + L bytes; anything after the N-th record is ignored.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/FareTable.h"

class QIODevice;

struct Hy3Contents {
    std::int16_t count = 0;            // the count as stored, even when negative or above the table
    std::vector<StopRecord> records;   // min(count, maxRecords) records; none for count <= 0
    bool truncated = false;            // the file ended before the records (or the count) were complete
    int completeRecords = 0;           // records read in full before the file ended

    // In: also keep each record's name bytes as stored (for checking tools).
    bool keepRawNames = false;
    // In: records only as far as the file goes: one cut short is the last, and none
    // are made up for what a short file lacks (for readers that drop them anyway).
    bool onlyAsRead = false;
    std::vector<QByteArray> rawNames;  // parallel to records when keepRawNames is set
};

class Hy3File {
public:
    static constexpr int kFixedRecordBytes = 304;   // a record without its name bytes

    // Reads the count and up to min(count, maxRecords) records. A file that ends early gives the
    // missing records as empty names and zero values and sets truncated (a record cut short keeps
    // the fields read in full). Never reads past what exists, never allocates from an unchecked
    // count. An empty file reads as count 0. Returns false only when the device reports an error
    // (out then holds what was read before it).
    static bool read(QIODevice& in, Hy3Contents& out, int maxRecords = FareTable::kRows,
                     QString* error = nullptr);

    // Writes records in the layout above. Fails, writing nothing, when a name has a character that
    // code page 932 cannot hold, a name is longer than 65535 bytes, or there are more than 32767
    // records; fails when the device does not take every byte.
    static bool write(QIODevice& out, const std::vector<StopRecord>& records, QString* error = nullptr);
    // The same, with the stored bytes of some names kept as they are (nameBytes(i) not null,
    // for a name read from a file that does not convert back to the same bytes).
    static bool write(QIODevice& out, const std::vector<StopRecord>& records,
                      const std::function<QByteArray(std::size_t)>& nameBytes, QString* error = nullptr);

    // True when the stored name bytes decode to text that encodes back to the very same bytes
    // (no invalid sequence, no duplicate code that would be rewritten in another form).
    static bool nameRoundTrips(const QByteArray& raw);
};

// The CSV form of a .hy3 file, UTF-8: a header row `name,ticket,d1,...,d150`, then one row per
// stop. Fields are quoted (RFC 4180) when they hold a comma, a quote or a line break.
class Hy3Csv {
public:
    static QByteArray write(const std::vector<StopRecord>& records);

    // Parses CSV text. The header row is recognised by its first two fields `name` and `ticket`
    // and may be left out. Rows shorter than 152 fields leave the missing columns 0, an empty
    // field is 0. Fails, with the line number in the message, on text that is not UTF-8, a
    // broken quote, a name that code page 932 cannot hold, a value that is not an integer in
    // -32768..32767, a row longer than 152 fields, or more than maxStops stops.
    static bool read(const QByteArray& csv, std::vector<StopRecord>& out,
                     int maxStops = FareTable::kRows, QString* error = nullptr);
};
