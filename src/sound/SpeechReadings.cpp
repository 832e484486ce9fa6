/*
 * Reads pairs of written form and reading from CSV and substitutes them in text. entries() cuts
 * the bytes into pairs, and parse() passes them to add(), which files them by first character with
 * the longest form first. apply() relies on that order to take the first match it finds. It goes
 * through the text once, and a reading it has inserted is not searched again.
 */
#include "sound/SpeechReadings.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

// The fields of one CSV record starting at pos; pos moves past its line end.
QStringList record(const QString& text, qsizetype& pos)
{
    QStringList fields;
    QString field;
    const qsizetype n = text.size();
    for (;;) {
        field.clear();
        // A quote opens a quoted field only as its first character; elsewhere it is ordinary text.
        if (pos < n && text[pos] == u'"') {
            ++pos;
            // Commas and line ends in here belong to the field, and a doubled quote stands for
            // one: "a ""b""" gives a "b". Without a closing quote the field runs to the end of the
            // text.
            while (pos < n) {
                if (text[pos] == u'"') {
                    if (pos + 1 < n && text[pos + 1] == u'"') {
                        field += u'"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                field += text[pos++];
            }
            // Text between the closing quote and the next separator is kept, so "ab"c reads as
            // abc.
            while (pos < n && text[pos] != u',' && text[pos] != u'\r' && text[pos] != u'\n')
                field += text[pos++];
        } else {
            while (pos < n && text[pos] != u',' && text[pos] != u'\r' && text[pos] != u'\n')
                field += text[pos++];
        }
        fields << field;
        // A comma promises another field, even an empty one: "a," gives two fields.
        if (pos < n && text[pos] == u',') {
            ++pos;
            continue;
        }
        break;
    }
    // Takes CR LF, or either alone. Even a blank line moves pos forward here, which is what lets
    // the loop in entries() end.
    if (pos < n && text[pos] == u'\r')
        ++pos;
    if (pos < n && text[pos] == u'\n')
        ++pos;
    return fields;
}

// The reverse of record(): a field with a comma, quote or line end is wrapped and its quotes
// doubled.
QString quoted(const QString& text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString q = text;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

} // namespace

std::vector<std::pair<QString, QString>> SpeechReadings::entries(const QByteArray& utf8)
{
    std::vector<std::pair<QString, QString>> out;
    QString text = QString::fromUtf8(utf8);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    qsizetype pos = 0;
    while (pos < text.size()) {
        const QStringList fields = record(text, pos);
        // A blank line arrives as one empty field and is dropped here; columns after the second
        // are ignored.
        if (fields.size() < 2)
            continue;
        QString written = fields[0].trimmed();
        // Files joined together carry the second one's byte-order mark into a line.
        while (written.startsWith(QChar(0xFEFF)))
            written = written.mid(1).trimmed();
        QString reading = fields[1].trimmed();
        if (!written.isEmpty() && !reading.isEmpty())
            out.emplace_back(std::move(written), std::move(reading));
    }
    return out;
}

SpeechReadings SpeechReadings::parse(const QByteArray& utf8)
{
    SpeechReadings readings;
    for (const auto& [written, reading] : entries(utf8)) {
        // count_ grows only for forms add() really stores, so repeated ones do not use up the
        // limit.
        if (readings.count_ >= kMaxEntries)
            break;
        readings.add(written, reading);
    }
    return readings;
}

SpeechReadings SpeechReadings::load(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    QFile file(QDir(folder).filePath(QStringLiteral("readings.csv")));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return {};
    // The read is bounded as well, because the file may grow after its size was checked.
    return parse(file.read(kMaxFileBytes));
}

QByteArray SpeechReadings::write(const std::vector<std::pair<QString, QString>>& pairs)
{
    QByteArray out;
    for (const auto& [written, reading] : pairs)
        out += (quoted(written) + u',' + quoted(reading)).toUtf8() + '\n';
    return out;
}

// written must not be empty, as its first character picks the list; entries() guarantees that.
void SpeechReadings::add(const QString& written, const QString& reading)
{
    auto& list = byFirst_[written[0]];
    for (const auto& entry : list) {
        if (entry.first == written)
            return;
    }
    // Kept longest first, so the first match at a place is the longest.
    const auto at = std::find_if(list.begin(), list.end(),
                                 [&](const auto& entry) { return entry.first.size() < written.size(); });
    // Goes before the first shorter form, so forms of equal length stay in file order.
    list.emplace(at, written, reading);
    ++count_;
}

QString SpeechReadings::apply(const QString& text) const
{
    if (count_ == 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const auto list = byFirst_.constFind(text[i]);
        bool replaced = false;
        if (list != byFirst_.constEnd()) {
            const QStringView rest = QStringView(text).mid(i);
            // With both 新 and 新大阪 listed, the text 新大阪 meets the longer form first and gets its
            // reading, not that of 新 followed by 大阪.
            for (const auto& [written, reading] : *list) {
                if (rest.startsWith(written)) {
                    out += reading;
                    // Steps over the whole written form, which is never empty, so the scan always
                    // advances.
                    i += written.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}
