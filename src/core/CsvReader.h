#pragma once
// RFC 4180 reader over decoded text: quoted fields may hold commas, doubled quotes and line
// breaks; line breaks are LF, CR LF or a lone CR. A quote inside an unquoted field is taken as
// it stands.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

// One row. Its fields are views: into the text read, or into the row's own copy of a quoted
// field whose doubled quotes were undone. They hold until the row is read into again.
class CsvRow {
public:
    int line = 0;              // line on which the row starts
    bool blank = false;        // an empty line, skipped

    qsizetype size() const { return qsizetype(spans_.size()); }
    QStringView field(qsizetype i) const
    {
        const Span& s = spans_[std::size_t(i)];
        return QStringView(s.unquoted ? unquoted_ : *text_).sliced(s.from, s.length);
    }
    QStringList fields() const;   // copies, for a caller that keeps them

private:
    friend class CsvReader;
    struct Span {
        bool unquoted;         // in unquoted_, not in the text
        qsizetype from;
        qsizetype length;
    };
    const QString* text_ = nullptr;
    std::vector<Span> spans_;
    QString unquoted_;
};

class CsvReader {
public:
    explicit CsvReader(const QString& text) : text_(text) {}

    // False at the end of the text; sets error on a malformed row.
    bool next(CsvRow& row, QString& error);

    // The text of UTF-8 bytes without a leading byte-order mark; false, with the first line that
    // does not decode in error, on bytes that are not UTF-8.
    static bool decodeUtf8(const QByteArray& bytes, QString& text, QString& error);

private:
    static bool isRowEnd(QChar c) { return c == u'\n' || c == u'\r'; }
    void skipRowEnd();
    bool readQuoted(CsvRow& row);
    qsizetype nextAfter(qsizetype& at, char16_t c) const;

    const QString& text_;
    qsizetype pos_ = 0;
    int line_ = 1;
    // Where the next comma and line breaks are, once searched for (-1 before).
    qsizetype nextComma_ = -1;
    qsizetype nextLf_ = -1;
    qsizetype nextCr_ = -1;
};
