#pragma once
// RFC 4180 reader over decoded text: quoted fields may hold commas, doubled quotes and line
// breaks; line breaks are LF, CR LF or a lone CR. A quote inside an unquoted field is taken as
// it stands.
#include <QString>
#include <QStringList>

struct CsvRow {
    int line = 0;              // line on which the row starts
    QStringList fields;
    bool blank = false;        // an empty line, skipped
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
    bool readQuoted(QString& field);

    const QString& text_;
    qsizetype pos_ = 0;
    int line_ = 1;
    bool quotedBefore_ = false;   // the field being read was quoted
};
