#pragma once
// One table of a GTFS feed (a .txt file), read a record at a time, as feeds really
// are: UTF-8 with or without a byte-order mark (or code page 932, see Encoding), CR LF
// or LF, RFC 4180 quoting (commas, line breaks and doubled quotes inside quotes),
// columns found by their header name, blank lines skipped. Memory stays bounded by one
// record whatever the file's size: a field longer than kMaxFieldBytes or a record
// longer than kMaxRecordBytes stops the reading with an error naming the line.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where a table's bytes come from: a member of a zip archive, a file, memory.
class GtfsByteSource {
public:
    virtual ~GtfsByteSource() = default;
    // Up to max bytes into buf: how many, 0 at the end, -1 on an error (*error set).
    virtual qint64 read(char* buf, qint64 max, QString* error) = 0;
};

class GtfsBufferSource : public GtfsByteSource {
public:
    explicit GtfsBufferSource(QByteArray bytes) : bytes_(std::move(bytes)) {}
    qint64 read(char* buf, qint64 max, QString* error) override;

private:
    QByteArray bytes_;
    qint64 pos_ = 0;
};

class GtfsCsvReader {
public:
    static constexpr int kMaxFieldBytes = 64 * 1024;
    static constexpr int kMaxRecordBytes = 1024 * 1024;

    // Utf8: every field must be UTF-8; at the first that is not (in a file without a
    // byte-order mark) the reading stops with notUtf8(). Cp932: the file is read as
    // code page 932 and its fields are handed out as UTF-8.
    enum class Encoding { Utf8, Cp932 };

    // file names the table in messages.
    GtfsCsvReader(GtfsByteSource& source, QString file, Encoding encoding = Encoding::Utf8);

    // Reads the header line. False on an error (a column named twice included); true
    // with empty() when the file has no header at all (empty, or only blank lines).
    bool readHeader();
    bool empty() const { return header_.empty(); }
    const std::vector<std::string>& header() const { return header_; }
    // The column's index by its header name, -1 when the table has no such column.
    int column(std::string_view name) const;

    // The next data row; false at the end of the table or on an error (failed()).
    bool next();
    // A field of the row; empty for a column the row does not reach or col < 0.
    std::string_view field(int col) const;
    std::size_t fieldCount() const { return ends_.size(); }
    // The 1-based line where the row starts.
    int line() const { return rowLine_; }

    bool failed() const { return !error_.isEmpty(); }
    const QString& error() const { return error_; }
    // Reading as UTF-8 stopped at a line that is not UTF-8 (failed() is true too).
    bool notUtf8() const { return notUtf8_; }
    int badLine() const { return badLine_; }
    // The file began with a UTF-8 byte-order mark.
    bool hadByteOrderMark() const { return bom_; }

private:
    bool more();
    bool record();
    bool append(const char* p, std::size_t n);
    void scanUnquoted();
    bool checkText();
    void fail(const QString& why);

    GtfsByteSource& source_;
    QString file_;
    Encoding encoding_;
    std::vector<char> buf_;
    std::size_t pos_ = 0, len_ = 0;
    bool eof_ = false, started_ = false, bom_ = false, skipLf_ = false;
    int line_ = 1, rowLine_ = 0;
    std::string fields_;                // the row's fields, back to back
    std::vector<std::uint32_t> ends_;   // end of each field in fields_
    std::size_t recordBytes_ = 0;
    std::string converted_;
    std::vector<std::string> header_;
    QString error_;
    bool notUtf8_ = false;
    int badLine_ = 0;
};

// A field as text.
inline QString gtfsText(std::string_view field)
{
    return QString::fromUtf8(field.data(), qsizetype(field.size()));
}

// A value for a message: at most 80 characters, quoted, "…" where it was cut.
QString gtfsQuoted(std::string_view field);
QString gtfsQuoted(const QString& text);

// Whether bytes are UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool gtfsIsUtf8(std::string_view bytes);
// Whether bytes are code page 932: single bytes 00–7F and A1–DF, lead bytes 81–9F and
// E0–FC each followed by a trail byte 40–7E or 80–FC.
bool gtfsIsCp932(std::string_view bytes);
