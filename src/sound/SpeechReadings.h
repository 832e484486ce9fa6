#pragma once
// The readings of an announcement folder (readings.csv, UTF-8, "written form,reading"
// a line): place names the speech engine misreads, replaced by their kana in the text
// handed to it. The display and the announcement files are unchanged.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <utility>
#include <vector>

class SpeechReadings {
public:
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;
    static constexpr int kMaxEntries = 10000;

    // Lines "written,reading" (RFC 4180 quoting, with or without a byte-order mark, CR LF
    // or LF). Blank lines, lines without a reading and an empty written form are skipped;
    // a written form given twice keeps its first reading.
    static SpeechReadings parse(const QByteArray& utf8);
    // The entries parse() keeps, in file order, a written form given twice included.
    static std::vector<std::pair<QString, QString>> entries(const QByteArray& utf8);
    // <folder>/readings.csv; no readings when it is missing, unreadable or too large.
    static SpeechReadings load(const QString& folder);
    static QByteArray write(const std::vector<std::pair<QString, QString>>& pairs);

    bool isEmpty() const { return count_ == 0; }
    int size() const { return count_; }

    // text with every written form replaced by its reading, scanning from the start and
    // taking the longest written form that matches at each place.
    QString apply(const QString& text) const;

private:
    void add(const QString& written, const QString& reading);

    // By first character: (written, reading), longest written form first.
    QHash<QChar, std::vector<std::pair<QString, QString>>> byFirst_;
    int count_ = 0;
};
