#include "core/CsvReader.h"

#include <QStringDecoder>
#include <algorithm>

QStringList CsvRow::fields() const
{
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out << field(i).toString();
    return out;
}

// Fields are views, not strings of their own: a fare table row has 152 of them, and a string
// allocated per field (or grown a character at a time) was most of the cost of a read.
bool CsvReader::next(CsvRow& row, QString& error)
{
    const qsizetype end = text_.size();
    if (pos_ >= end)
        return false;
    row.line = line_;
    row.blank = false;
    row.text_ = &text_;
    row.spans_.clear();
    row.unquoted_.clear();
    bool anyChar = false;
    for (;;) {
        if (pos_ < end && text_.at(pos_) == u'"') {
            const int startLine = line_;
            ++pos_;
            anyChar = true;
            if (!readQuoted(row)) {
                error = QStringLiteral("line %1: a quoted field is not closed").arg(startLine);
                return true;
            }
            if (pos_ < end && !isRowEnd(text_.at(pos_)) && text_.at(pos_) != u',') {
                error = QStringLiteral("line %1: unexpected text after a closing quote").arg(line_);
                return true;
            }
        } else {
            const qsizetype start = pos_;
            pos_ = std::min(nextAfter(nextComma_, u','), std::min(nextAfter(nextLf_, u'\n'), nextAfter(nextCr_, u'\r')));
            anyChar = anyChar || pos_ > start;
            row.spans_.push_back({false, start, pos_ - start});
        }
        if (pos_ >= end)
            break;
        if (text_.at(pos_) == u',') {
            anyChar = true;
            ++pos_;
            continue;
        }
        skipRowEnd();
        break;
    }
    row.blank = !anyChar;
    return true;
}

// The first c at or after pos_ (the end of the text when there is none), found with the
// library's vectorised search and kept in at until pos_ passes it: each kind of character is
// searched for once over the whole text, however the rows are cut.
qsizetype CsvReader::nextAfter(qsizetype& at, char16_t c) const
{
    if (at < pos_) {
        at = QStringView(text_).indexOf(QChar(c), pos_);
        if (at < 0)
            at = text_.size();
    }
    return at;
}

void CsvReader::skipRowEnd()
{
    if (text_.at(pos_) == u'\r' && pos_ + 1 < text_.size() && text_.at(pos_ + 1) == u'\n')
        ++pos_;
    ++pos_;
    ++line_;
}

// After the opening quote; leaves pos_ after the closing quote and the field in the row. A field
// without doubled quotes is a view of the text; one with them is copied into the row undone.
bool CsvReader::readQuoted(CsvRow& row)
{
    const QStringView text(text_);
    const qsizetype first = pos_;
    qsizetype run = pos_;
    qsizetype copiedFrom = -1;   // where the field starts in row.unquoted_, once it is copied
    while (pos_ < text.size()) {
        const QChar c = text.at(pos_);
        if (c == u'"') {
            if (pos_ + 1 < text.size() && text.at(pos_ + 1) == u'"') {
                if (copiedFrom < 0)
                    copiedFrom = row.unquoted_.size();
                row.unquoted_ += text.sliced(run, pos_ + 1 - run);   // the run and one of the quotes
                pos_ += 2;
                run = pos_;
                continue;
            }
            if (copiedFrom < 0) {
                row.spans_.push_back({false, first, pos_ - first});
            } else {
                row.unquoted_ += text.sliced(run, pos_ - run);
                row.spans_.push_back({true, copiedFrom, row.unquoted_.size() - copiedFrom});
            }
            ++pos_;
            return true;
        }
        if (c == u'\n' || (c == u'\r' && !(pos_ + 1 < text.size() && text.at(pos_ + 1) == u'\n')))
            ++line_;
        ++pos_;
    }
    return false;
}

bool CsvReader::decodeUtf8(const QByteArray& bytes, QString& text, QString& error)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8.decode(bytes);
    if (utf8.hasError()) {
        // Name the first line that does not decode, so a file saved as Shift_JIS is easy to spot.
        int line = 1;
        for (const QByteArray& raw : bytes.split('\n')) {
            QStringDecoder probe(QStringDecoder::Utf8);
            const QString decoded = probe.decode(raw);
            if (probe.hasError())
                break;
            ++line;
        }
        text.clear();
        error = QStringLiteral("line %1: the text is not UTF-8 (save the CSV as UTF-8)").arg(line);
        return false;
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return true;
}
