#include "sound/SpeechSentences.h"

namespace {

bool endsSentence(QChar c)
{
    return c == u'。' || c == u'！' || c == u'？' || c == u'!' || c == u'?';
}

bool isPause(QChar c)
{
    return c == u'、' || c == u'，' || c == u',';
}

int utf8Bytes(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return 1;
    if (u < 0x800)
        return 2;
    if (c.isHighSurrogate() || c.isLowSurrogate())
        return 2;  // half of a 4-byte character
    return 3;
}

int utf8Bytes(QStringView s)
{
    int n = 0;
    for (const QChar c : s)
        n += utf8Bytes(c);
    return n;
}

// Pieces of text after each character for which `cut` holds (the character stays with its piece).
QStringList cutAfter(const QString& text, bool (*cut)(QChar))
{
    QStringList pieces;
    QString piece;
    for (const QChar c : text) {
        piece += c;
        if (cut(c)) {
            pieces << piece;
            piece.clear();
        }
    }
    if (!piece.isEmpty())
        pieces << piece;
    return pieces;
}

// Joins pieces in order into lines of at most maxBytes (a piece longer than that alone).
QStringList pack(const QStringList& pieces, int maxBytes)
{
    QStringList lines;
    QString line;
    int bytes = 0;
    for (const QString& p : pieces) {
        const int n = utf8Bytes(p);
        // Lines that ended without punctuation keep a pause between them.
        const bool gap = !line.isEmpty() && !endsSentence(line.back()) && !isPause(line.back());
        if (!line.isEmpty() && bytes + int(gap) + n > maxBytes) {
            lines << line;
            line.clear();
            bytes = 0;
        } else if (gap) {
            line += u' ';
            ++bytes;
        }
        line += p;
        bytes += n;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// A sentence as pieces within maxBytes: at 、 first, then anywhere (never inside a character).
QStringList fit(const QString& sentence, int maxBytes)
{
    if (utf8Bytes(sentence) <= maxBytes)
        return {sentence};
    QStringList out;
    for (const QString& part : pack(cutAfter(sentence, isPause), maxBytes)) {
        if (utf8Bytes(part) <= maxBytes) {
            out << part;
            continue;
        }
        QString piece;
        int bytes = 0;
        for (qsizetype i = 0; i < part.size(); ++i) {
            const bool pair = part[i].isHighSurrogate() && i + 1 < part.size();
            const int n = pair ? 4 : utf8Bytes(part[i]);
            if (bytes + n > maxBytes && !piece.isEmpty()) {
                out << piece;
                piece.clear();
                bytes = 0;
            }
            piece += part[i];
            if (pair)
                piece += part[++i];
            bytes += n;
        }
        if (!piece.isEmpty())
            out << piece;
    }
    return out;
}

} // namespace

QStringList SpeechSentences::split(const QString& text, int maxBytes)
{
    QStringList sentences;
    QString line;
    auto flush = [&] {
        const QString s = line.trimmed();
        if (!s.isEmpty())
            sentences << fit(s, maxBytes);
        line.clear();
    };
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n') {
            flush();
            continue;
        }
        line += c;
        if (endsSentence(c))
            flush();
    }
    flush();
    if (sentences.size() <= 1)
        return sentences;
    const QString first = sentences.takeFirst();
    return QStringList{first} + pack(sentences, maxBytes);
}
