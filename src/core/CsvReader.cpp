#include "core/CsvReader.h"

#include <QStringDecoder>

bool CsvReader::next(CsvRow& row, QString& error)
{
    if (pos_ >= text_.size())
        return false;
    row = CsvRow{};
    row.line = line_;
    QString field;
    bool anyChar = false;
    for (;;) {
        if (pos_ >= text_.size()) {
            row.fields << field;
            break;
        }
        const QChar c = text_.at(pos_);
        if (c == u'"' && field.isEmpty() && !quotedBefore_) {
            const int startLine = line_;
            ++pos_;
            anyChar = true;
            if (!readQuoted(field)) {
                error = QStringLiteral("line %1: a quoted field is not closed").arg(startLine);
                return true;
            }
            quotedBefore_ = true;
            if (pos_ < text_.size() && !isRowEnd(text_.at(pos_)) && text_.at(pos_) != u',') {
                error = QStringLiteral("line %1: unexpected text after a closing quote").arg(line_);
                return true;
            }
            continue;
        }
        if (c == u',') {
            row.fields << field;
            field.clear();
            quotedBefore_ = false;
            anyChar = true;
            ++pos_;
            continue;
        }
        if (isRowEnd(c)) {
            skipRowEnd();
            row.fields << field;
            break;
        }
        field += c;
        anyChar = true;
        ++pos_;
    }
    quotedBefore_ = false;
    row.blank = !anyChar;
    return true;
}

void CsvReader::skipRowEnd()
{
    if (text_.at(pos_) == u'\r' && pos_ + 1 < text_.size() && text_.at(pos_ + 1) == u'\n')
        ++pos_;
    ++pos_;
    ++line_;
}

// After the opening quote; leaves pos_ after the closing quote.
bool CsvReader::readQuoted(QString& field)
{
    while (pos_ < text_.size()) {
        const QChar c = text_.at(pos_);
        if (c == u'"') {
            if (pos_ + 1 < text_.size() && text_.at(pos_ + 1) == u'"') {
                field += u'"';
                pos_ += 2;
                continue;
            }
            ++pos_;
            return true;
        }
        if (c == u'\n' || (c == u'\r' && !(pos_ + 1 < text_.size() && text_.at(pos_ + 1) == u'\n')))
            ++line_;
        field += c;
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
