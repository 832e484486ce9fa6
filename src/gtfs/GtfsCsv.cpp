/*
 * Reads CSV from a byte source in chunks and hands it out record by record as UTF-8 text. more()
 * refills the buffer, record() splits one line into fields_ and ends_ through append(), which
 * enforces the size limits, and checkText() then verifies or converts the encoding. readHeader()
 * has to come before next(), which gives nothing while there is no header; column() and field()
 * then find a value by name and position. The first failure sticks in error_ and ends further
 * reading.
 */
#include "gtfs/GtfsCsv.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

#include "core/Cp932.h"

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr int kQuotedChars = 80;

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Gathers the bits of all bytes, so the top bit is set when at least one byte is outside ASCII.
bool ascii(std::string_view s)
{
    unsigned char any = 0;
    for (const char c : s)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

} // namespace

// Returns 0 once the bytes are used up, which more() takes as the end of the file.
qint64 GtfsBufferSource::read(char* buf, qint64 max, QString*)
{
    const qint64 n = std::min(max, qint64(bytes_.size()) - pos_);
    std::memcpy(buf, bytes_.constData() + pos_, std::size_t(n));
    pos_ += n;
    return n;
}

GtfsCsvReader::GtfsCsvReader(GtfsByteSource& source, QString file, Encoding encoding)
    : source_(source), file_(std::move(file)), encoding_(encoding), buf_(kChunkBytes)
{
}

// The first reason is kept, as later ones may merely follow from it.
void GtfsCsvReader::fail(const QString& why)
{
    if (error_.isEmpty())
        error_ = why;
}

// True when at least one unread byte stands at pos_. A refill overwrites buf_ from the front, so
// pointers into it must be taken anew after each call.
bool GtfsCsvReader::more()
{
    if (pos_ < len_)
        return true;
    if (eof_ || failed())
        return false;
    pos_ = 0;
    len_ = 0;
    // At the start, enough for a byte-order mark however little the source hands out at a time.
    const std::size_t wanted = started_ ? 1 : 3;
    while (len_ < wanted) {
        QString why;
        const qint64 got = source_.read(buf_.data() + len_, qint64(buf_.size() - len_), &why);
        if (got < 0) {
            fail(why.isEmpty() ? QCoreApplication::translate("Gtfs", "%1: cannot be read").arg(file_) : why);
            return false;
        }
        if (got == 0) {
            eof_ = true;
            break;
        }
        len_ += std::size_t(got);
    }
    if (!started_) {
        started_ = true;
        if (len_ >= 3 && std::memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0) {
            bom_ = true;
            pos_ = 3;
        }
    }
    if (pos_ < len_)
        return true;
    // Reached without end of file when the bytes read were just the byte-order mark; started_ is
    // now set, so the second call asks for one byte or more.
    return eof_ ? false : more();
}

// Adds a piece to the field being built, whose index is ends_.size(). The limits are tested before
// copying, so an endless field or line cannot fill the memory.
bool GtfsCsvReader::append(const char* p, std::size_t n)
{
    const std::size_t fieldStart = ends_.empty() ? 0 : ends_.back();
    if (fields_.size() - fieldStart + n > std::size_t(kMaxFieldBytes)) {
        // While the header itself is read, header_ is empty and the column is named by its number.
        const QString column = ends_.size() < header_.size()
                                   ? QCoreApplication::translate("Gtfs", "the column %1").arg(gtfsQuoted(header_[ends_.size()]))
                                   : QCoreApplication::translate("Gtfs", "column %1").arg(ends_.size() + 1);
        fail(QCoreApplication::translate("Gtfs", "%1 line %2, %3: a field longer than %4 KB; no feed has such a field")
                 .arg(file_)
                 .arg(rowLine_)
                 .arg(column)
                 .arg(kMaxFieldBytes / 1024));
        return false;
    }
    recordBytes_ += n;
    if (recordBytes_ > std::size_t(kMaxRecordBytes)) {
        fail(QCoreApplication::translate("Gtfs", "%1 line %2: a line longer than %3 MB; no feed has such a line")
                 .arg(file_)
                 .arg(rowLine_)
                 .arg(kMaxRecordBytes / (1024 * 1024)));
        return false;
    }
    fields_.append(p, n);
    return true;
}

// Takes text up to a comma, a line end or the end of the file and leaves pos_ on that character
// for record() to judge. A field that crosses a chunk is appended in pieces.
void GtfsCsvReader::scanUnquoted()
{
    while (more()) {
        const char* p = buf_.data() + pos_;
        const char* e = buf_.data() + len_;
        const char* q = p;
        while (q < e && *q != ',' && *q != '\n' && *q != '\r')
            ++q;
        if (!append(p, std::size_t(q - p)))
            return;
        pos_ = std::size_t(q - buf_.data());
        if (q < e)
            return;
    }
}

// Fields are stored end to end without separators: a,"b,c",d gives fields_ "ab,cd" and ends_ 1, 4,
// 5. False means the end of the file or a failure, which failed() tells apart.
bool GtfsCsvReader::record()
{
    fields_.clear();
    ends_.clear();
    recordBytes_ = 0;
    // Blank lines are no record.
    for (;;) {
        if (!more())
            return false;
        const char c = buf_[pos_];
        // The second half of a CR LF whose CR already ended a line; it must not count as another
        // line. The flag outlives the call because the pair may be split between two records or
        // chunks.
        if (c == '\n' && skipLf_) {
            skipLf_ = false;
            ++pos_;
            continue;
        }
        skipLf_ = false;
        if (c != '\r' && c != '\n')
            break;
        ++pos_;
        ++line_;
        skipLf_ = c == '\r';
    }
    // Quoted text can hold line breaks that move line_ on, so messages name the line where the
    // record began.
    rowLine_ = line_;
    for (;;) {
        if (more() && buf_[pos_] == '"') {
            ++pos_;
            for (;;) {
                if (!more())
                    break;  // an unclosed quote runs to the end of the file
                const char* p = buf_.data() + pos_;
                const char* e = buf_.data() + len_;
                const char* q = static_cast<const char*>(std::memchr(p, '"', std::size_t(e - p)));
                const char* stop = q ? q : e;
                line_ += int(std::count(p, stop, '\n'));
                if (!append(p, std::size_t(stop - p)))
                    return false;
                pos_ = std::size_t(stop - buf_.data());
                if (!q)
                    continue;
                ++pos_;
                // more() may refill here, so a doubled quote is recognised even when a chunk ends
                // between its halves: "a""b" reads as a"b.
                if (more() && buf_[pos_] == '"') {
                    if (!append("\"", 1))
                        return false;
                    ++pos_;
                    continue;
                }
                break;
            }
            // Text after the closing quote (not valid CSV) is kept as it stands.
        }
        scanUnquoted();
        if (failed())
            return false;
        ends_.push_back(std::uint32_t(fields_.size()));
        // Without this, a line of nothing but commas would count as zero bytes and pass the record
        // limit at any length.
        recordBytes_ += 4;  // what a field costs beyond its text
        // After a comma the loop runs once more even at the end of the line, so "a," has two
        // fields, the second empty.
        if (more() && buf_[pos_] == ',') {
            ++pos_;
            continue;
        }
        break;
    }
    if (more() && (buf_[pos_] == '\r' || buf_[pos_] == '\n')) {
        skipLf_ = buf_[pos_] == '\r';
        ++pos_;
        ++line_;
    }
    return !failed() && checkText();
}

bool GtfsCsvReader::checkText()
{
    if (ascii(fields_))
        return true;
    if (encoding_ == Encoding::Utf8) {
        std::uint32_t begin = 0;
        // Checked field by field: a character broken across two fields, C3 ending one and A9
        // starting the next, would look whole in the joined text.
        for (const std::uint32_t end : ends_) {
            if (!gtfsIsUtf8(std::string_view(fields_).substr(begin, end - begin))) {
                // Stays false when the file began with a UTF-8 byte-order mark, since such a file
                // has declared its encoding.
                notUtf8_ = !bom_;
                badLine_ = rowLine_;
                fail(QCoreApplication::translate("Gtfs", "%1 line %2: the text is not UTF-8").arg(file_).arg(rowLine_));
                return false;
            }
            begin = end;
        }
        return true;
    }
    // Converting after the split works because the second byte of a code page 932 character is
    // 0x40 or higher, so it is not mistaken for a comma, a quote or a line end.
    converted_.clear();
    std::uint32_t begin = 0;
    for (std::uint32_t& end : ends_) {
        const std::string_view f = std::string_view(fields_).substr(begin, end - begin);
        begin = end;
        if (ascii(f)) {
            converted_ += f;
        } else if (gtfsIsCp932(f)) {
            converted_ += Cp932::decode(f.data(), qsizetype(f.size())).toUtf8().toStdString();
        } else {
            badLine_ = rowLine_;
            fail(QCoreApplication::translate("Gtfs", "%1 line %2: the text is neither UTF-8 nor Shift_JIS").arg(file_).arg(rowLine_));
            return false;
        }
        // The ends are rewritten for the converted text while begin still follows the old one. Two
        // half-width katakana grow from 2 bytes to 6, which moves all later ends by 4.
        end = std::uint32_t(converted_.size());
    }
    fields_.swap(converted_);
    return true;
}

bool GtfsCsvReader::readHeader()
{
    header_.clear();
    // An empty file is no failure: this returns true with no header, and next() then gives no
    // records.
    if (!record())
        return !failed();
    // The names are copied because field() points into fields_, which the next record overwrites.
    std::vector<std::string> names;
    for (std::size_t c = 0; c < ends_.size(); ++c)
        names.emplace_back(trimmed(field(int(c))));
    for (std::size_t c = 0; c < names.size(); ++c) {
        // Unnamed columns may repeat; a repeated name is refused because column() would find just
        // the first.
        if (names[c].empty())
            continue;
        for (std::size_t d = c + 1; d < names.size(); ++d) {
            if (names[d] == names[c]) {
                fail(QCoreApplication::translate("Gtfs", "%1: the column %2 appears twice in the header (columns %3 and %4)")
                         .arg(file_, gtfsQuoted(names[c]))
                         .arg(c + 1)
                         .arg(d + 1));
                return false;
            }
        }
    }
    header_ = std::move(names);
    return true;
}

// The -1 for a missing column can go straight to field(), which answers it with an empty value.
int GtfsCsvReader::column(std::string_view name) const
{
    for (std::size_t c = 0; c < header_.size(); ++c) {
        if (header_[c] == name)
            return int(c);
    }
    return -1;
}

bool GtfsCsvReader::next()
{
    if (header_.empty())
        return false;
    return record();
}

// The view holds until the next record is read. A row shorter than the header gives empty values
// for the columns it lacks.
std::string_view GtfsCsvReader::field(int col) const
{
    if (col < 0 || std::size_t(col) >= ends_.size())
        return {};
    const std::uint32_t begin = col == 0 ? 0 : ends_[std::size_t(col) - 1];
    return std::string_view(fields_).substr(begin, ends_[std::size_t(col)] - begin);
}

QString gtfsQuoted(const QString& text)
{
    if (text.size() <= kQuotedChars)
        return u'"' + text + u'"';
    qsizetype cut = kQuotedChars;
    // Cutting after a high surrogate would leave half a character, so the cut falls one earlier.
    if (text[cut - 1].isHighSurrogate())
        --cut;
    return u'"' + text.left(cut) + QStringLiteral("…\"");
}

// A UTF-8 character takes at most 4 bytes, so 324 bytes of a long value give at least 81
// characters, enough for the other overload to see that it must shorten.
QString gtfsQuoted(std::string_view field)
{
    // Only the front is decoded: a value may be 64 KB long.
    return gtfsQuoted(gtfsText(field.substr(0, std::min<std::size_t>(field.size(), 4 * (kQuotedChars + 1)))));
}

bool gtfsIsUtf8(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* e = p + s.size();
    while (p < e) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int n = 0;
        std::uint32_t cp = 0;
        // C0 and C1 could only start overlong forms of ASCII, so the two-byte range begins at C2.
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (e - p <= n)
            return false;
        for (int i = 1; i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits: C3 A9 gives 3 << 6 | 0x29 = 0xE9, é.
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Refuses overlong forms, surrogates and values past the end of Unicode: E0 80 80 has the
        // right shape but yields 0, below 0x800.
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += n + 1;
    }
    return true;
}

// Checks the byte pattern, not whether each pair is assigned a character. ASCII and half-width
// katakana (A1 to DF) stand alone; a lead byte needs a second byte, so one at the end of the text
// is refused.
bool gtfsIsCp932(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* e = p + s.size();
    while (p < e) {
        const unsigned char c = *p++;
        if (c < 0x80 || (c >= 0xA1 && c <= 0xDF))
            continue;
        if (!((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) || p == e)
            return false;
        const unsigned char t = *p++;
        if (!((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)))
            return false;
    }
    return true;
}
