#pragma once
// One GTFS table (a .txt file of a feed): CSV as feeds really are. UTF-8 with or
// without a byte-order mark, CR LF or LF, RFC 4180 quoting (commas, line breaks and
// doubled quotes inside quotes), columns found by their header name, blank lines
// skipped. The fields are kept in one buffer, so a table of a million fields costs
// a few allocations.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class GtfsCsv {
public:
    GtfsCsv() = default;
    explicit GtfsCsv(const QByteArray& bytes);

    // A file with no header line at all (empty, or only blank lines).
    bool empty() const { return header_.empty(); }
    // The column's index by its header name, -1 when the table has no such column.
    int column(std::string_view name) const;
    const std::vector<std::string>& header() const { return header_; }

    // Data rows (the header not counted).
    std::size_t rows() const { return rowStart_.empty() ? 0 : rowStart_.size() - 1; }
    // A field; empty for a column the row does not reach or col < 0.
    std::string_view field(std::size_t row, int col) const;
    // The 1-based line in the file where a data row starts (for messages).
    int line(std::size_t row) const { return lines_[row]; }

private:
    std::vector<std::string> header_;
    std::string buffer_;                  // every field's text, back to back
    std::vector<std::uint32_t> fieldEnd_; // end of each field in buffer_
    std::vector<std::uint32_t> rowStart_; // first field of each row in fieldEnd_, plus one past the last
    std::vector<int> lines_;
};

// A field as text.
inline QString gtfsText(std::string_view field)
{
    return QString::fromUtf8(field.data(), qsizetype(field.size()));
}
