/*
 * Turns raw file bytes into a table of announcements. A path or device is read into memory in
 * pieces, then the bytes lose their trailing blank lines, are counted into lines, decoded, and
 * split into fields. The line count comes first and fixes the table's size; the fields are then
 * taken as one flat stream, three to an entry, with line ends counting as plain separators. The
 * two passes can therefore disagree, and a status tells when fields run out early or text is left
 * over.
 */
#include "sound/TapeCsvReader.h"

#include <QFile>
#include <QIODevice>

#include <cmath>
#include <limits>
#include <optional>

#include "core/Cp932.h"

namespace {

bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// Walks the text field by field the way a list-input read does.
class FieldScanner {
public:
    // Keeps a reference, not a copy, so the text must outlive the scanner.
    explicit FieldScanner(const QString& text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }

    // The next field's text, or nothing when the input has run out.
    std::optional<QString> next()
    {
        if (atEnd())
            return std::nullopt;
        // Blanks before a field are skipped first, so a quote after spaces still opens a quoted
        // text.
        while (!atEnd() && (text_[pos_] == u' ' || text_[pos_] == u'\t'))
            ++pos_;
        QString field;
        if (!atEnd() && text_[pos_] == u'"') {
            ++pos_;
            // Commas and line ends inside the quotes belong to the text. Without a closing quote
            // the field runs to the end of the input, and the next call returns nothing.
            const qsizetype close = text_.indexOf(u'"', pos_);
            const qsizetype end = close < 0 ? text_.size() : close;
            field = text_.mid(pos_, end - pos_);
            pos_ = close < 0 ? end : end + 1;
            // Anything between the closing quote and the separator is dropped.
            while (!atEnd() && text_[pos_] != u',' && !isLineEnd(text_[pos_]))
                ++pos_;
        } else {
            const qsizetype start = pos_;
            while (!atEnd() && text_[pos_] != u',' && !isLineEnd(text_[pos_]))
                ++pos_;
            field = text_.mid(start, pos_ - start);
            // Only unquoted fields lose their trailing blanks; a quoted " a " keeps both spaces.
            while (field.endsWith(u' ') || field.endsWith(u'\t'))
                field.chop(1);
        }
        skipSeparator();
        return field;
    }

private:
    // Takes exactly one separator, so "a,,b" gives an empty middle field, while CR LF counts as
    // one and makes no empty field between its two characters.
    void skipSeparator()
    {
        if (atEnd())
            return;
        if (text_[pos_] == u',') {
            ++pos_;
            return;
        }
        if (text_[pos_] == u'\r') {
            ++pos_;
            if (!atEnd() && text_[pos_] == u'\n')
                ++pos_;
            return;
        }
        if (text_[pos_] == u'\n')
            ++pos_;
    }

    const QString& text_;
    qsizetype pos_ = 0;
};

// A numeric field: its leading number (rounded to the nearest integer, halves
// to even), 0 when it starts with none; nothing when it does not fit 16 bits.
std::optional<std::int16_t> toInt16(const QString& field)
{
    // Examples: "12abc" gives 12, "2.5" gives 2, "3.5" gives 4, and "-" or "abc" gives 0.
    qsizetype i = 0;
    const qsizetype n = field.size();
    QString number;
    if (i < n && (field[i] == u'+' || field[i] == u'-'))
        number += field[i++];
    bool digits = false;
    // isDigit also accepts digits of other scripts, such as full-width ones; the limit below 0x80
    // keeps only ASCII digits.
    while (i < n && field[i].isDigit() && field[i].unicode() < 0x80) {
        number += field[i++];
        digits = true;
    }
    if (i < n && field[i] == u'.') {
        number += field[i++];
        while (i < n && field[i].isDigit() && field[i].unicode() < 0x80) {
            number += field[i++];
            digits = true;
        }
    }
    if (!digits)
        return std::int16_t(0);
    // The range is tested after rounding: 32767.4 becomes 32767 and fits, 32767.5 becomes 32768
    // and does not.
    const double value = std::nearbyint(number.toDouble());
    if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return std::int16_t(value);
}

} // namespace

// Works on the undecoded bytes, which is sound for code page 932 because the second byte of a
// two-byte character is never CR or LF. Line ends inside quotes count too.
std::int32_t TapeCsvReader::countLines(const QByteArray& bytes)
{
    std::int32_t lines = 0;
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    qsizetype lineStart = 0;
    while (i < n) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            ++lines;
            ++i;
            if (c == '\r' && i < n && bytes[i] == '\n')
                ++i;
            lineStart = i;
        } else {
            ++i;
        }
    }
    // "a\r\nb" is two lines and "a\r\n" is one; only empty input gives 0.
    if (lineStart < n)
        ++lines;
    return lines;
}

QByteArray TapeCsvReader::withoutTrailingBlankLines(const QByteArray& bytes)
{
    // Back to the end of the last line that holds more than spaces and tabs.
    qsizetype end = bytes.size();
    // Ends up at the first byte of the line end that follows the last text, or stays at the size
    // when no line end was passed. For "a\r\n\r\n" it moves back from 4 to 1, and three bytes are
    // kept.
    qsizetype keep = end;
    while (end > 0) {
        const char c = bytes[end - 1];
        if (c == '\r' || c == '\n') {
            keep = end - 1;
            --end;
        } else if (c == ' ' || c == '\t') {
            --end;
        } else {
            break;
        }
    }
    // Nothing but blanks: the result is empty, which readAllLines reports as NoLines.
    if (end == 0)
        return {};
    // Keep the line end of the last line (CR LF, CR or LF).
    if (keep < bytes.size() && bytes[keep] == '\r' && keep + 1 < bytes.size() && bytes[keep + 1] == '\n')
        return bytes.left(keep + 2);
    return bytes.left(keep < bytes.size() ? keep + 1 : keep);
}

TapeCsvResult TapeCsvReader::read(const QByteArray& bytes)
{
    if (bytes.size() > kMaxFileBytes) {
        TapeCsvResult refused;
        refused.status = TapeCsvResult::Status::TooLarge;
        return refused;
    }
    // Editors like to end a file with an empty line; it is not an announcement.
    // Only when the trimmed file does not read is it read as it stands (its
    // last fields may sit on those lines).
    const QByteArray trimmed = withoutTrailingBlankLines(bytes);
    // Example: "a\n1\n\n" trims to two fields and runs out, but as it stands the empty last line
    // supplies the third field, which reads 0.
    if (trimmed.size() != bytes.size()) {
        TapeCsvResult result = readAllLines(trimmed);
        // TooLarge is final, since the untrimmed bytes have at least as many lines.
        if (result.ok() || result.status == TapeCsvResult::Status::TooLarge)
            return result;
    }
    return readAllLines(bytes);
}

TapeCsvResult TapeCsvReader::readAllLines(const QByteArray& bytes)
{
    TapeCsvResult result;
    result.lineCount = countLines(bytes);
    if (result.lineCount > kMaxLines) {
        result.lineCount = 0;
        result.status = TapeCsvResult::Status::TooLarge;
        return result;
    }
    if (result.lineCount == 0) {
        result.status = TapeCsvResult::Status::NoLines;
        return result;
    }
    // All entries exist with default values before any field is read, so a failure still returns a
    // table of lineCount entries. When a quoted text spans lines, the surplus entries stay blank
    // and the status is still Ok.
    result.items.resize(std::size_t(result.lineCount));

    const QString text = Cp932::decode(bytes);
    FieldScanner scanner(text);
    std::size_t entry = 0;
    while (!scanner.atEnd()) {
        // Text remains although each counted line has its entry, as when one line holds six
        // fields.
        if (entry >= result.items.size()) {
            result.status = TapeCsvResult::Status::TooManyEntries;
            return result;
        }
        TapeItem& item = result.items[entry];
        // Each call moves the scanner on, so these three must stay in file order.
        const std::optional<QString> textField = scanner.next();
        const std::optional<QString> stepField = scanner.next();
        const std::optional<QString> soundField = scanner.next();
        if (textField)
            item.Text = *textField;
        // The input ended inside an entry; the text and a step flag that fits are kept.
        if (!stepField || !soundField) {
            if (stepField) {
                if (auto v = toInt16(*stepField))
                    item.StepFlag = *v;
            }
            result.status = TapeCsvResult::Status::FieldsRanOut;
            return result;
        }
        // A number beyond 16 bits stops the read, leaving this entry's text and the earlier
        // entries in place.
        const auto step = toInt16(*stepField);
        if (!step) {
            result.status = TapeCsvResult::Status::Overflow;
            return result;
        }
        item.StepFlag = *step;
        const auto sound = toInt16(*soundField);
        if (!sound) {
            result.status = TapeCsvResult::Status::Overflow;
            return result;
        }
        item.SoundFlag = *sound;
        ++entry;
    }
    return result;
}

// Checks the size after each piece, so an oversized device is given up early instead of being read
// to its end.
TapeCsvResult TapeCsvReader::read(QIODevice& device)
{
    QByteArray bytes;
    for (;;) {
        char buffer[4096];
        const qint64 got = device.read(buffer, sizeof buffer);
        if (got < 0) {
            TapeCsvResult failed;
            failed.status = TapeCsvResult::Status::ReadError;
            return failed;
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
        // Never more than one byte past the limit in memory.
        if (bytes.size() > kMaxFileBytes) {
            TapeCsvResult refused;
            refused.status = TapeCsvResult::Status::TooLarge;
            return refused;
        }
    }
    return read(bytes);
}

// A file that cannot be opened gives the same ReadError as one that fails during reading.
TapeCsvResult TapeCsvReader::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        TapeCsvResult failed;
        failed.status = TapeCsvResult::Status::ReadError;
        return failed;
    }
    return read(file);
}
