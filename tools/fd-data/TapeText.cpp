/*
 * Converts announcement files between code page 932 bytes and UTF-8 text, and judges whether a
 * line loads as one announcement. toUtf8 cuts the bytes into lines, decodes them and records what
 * would not survive the way back. fromUtf8 goes the other way in stages: decoding, a search for
 * blank lines with checkLine on the rest, encoding, and a last read of the finished bytes by
 * TapeCsvReader. Errors from decoding or from the line checks end the run before anything is
 * encoded. Nothing is kept between calls; findings travel in the TapeDump or TapeBuild being
 * filled.
 */
#include "TapeText.h"

#include <QStringDecoder>

#include "core/Cp932.h"
#include "sound/TapeCsvReader.h"

namespace {

// Keeping the end apart from the content lets toUtf8 convert the text alone and still tell a lone
// CR or LF from CR LF.
struct RawLine {
    QByteArray content;
    QByteArray end;   // "\r\n", "\r", "\n" or empty for text after the last line end
};

// Splits at CR LF, CR and LF, as the announcement reader counts lines. Neither
// byte occurs inside a double-byte character of code page 932 or UTF-8.
QList<RawLine> splitLines(const QByteArray& bytes)
{
    QList<RawLine> lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        RawLine l;
        l.content = bytes.mid(start, i - start);
        // CR LF is one end, so the LF is stepped over here. Left in place, it would count as a
        // further empty line and shift the numbers of the lines after it.
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') {
            l.end = "\r\n";
            ++i;
        } else {
            l.end = QByteArray(1, c);
        }
        lines.append(l);
        start = i + 1;
    }
    // Bytes after the last line end become a line with an empty end. Input that stops with a line
    // end adds no empty line, and empty input gives an empty list.
    if (start < n)
        lines.append(RawLine{bytes.mid(start), QByteArray()});
    return lines;
}

QString hexBytes(const QByteArray& raw)
{
    constexpr int kShown = 24;
    QString hex = QString::fromLatin1(raw.left(kShown).toHex(' ').toUpper());
    if (raw.size() > kShown)
        hex += QStringLiteral(" ...");
    return hex;
}

// Takes a whole code point, so a character beyond 16 bits shows as U+1F600 and not as two
// surrogates; smaller values are padded to four digits, as in U+00E9.
QString codePoint(char32_t c)
{
    return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper().replace(QStringLiteral("0X"), QString());
}

// An empty line counts as blank, but one holding a full-width space does not.
bool isBlank(const QString& line)
{
    for (QChar c : line)
        if (c != u' ' && c != u'\t')
            return false;
    return true;
}

// Field starts of a line by the list-input rules (quotes hold commas).
struct Fields {
    QStringList raw;          // as written, quotes included
    bool unclosedQuote = false;
    bool textAfterQuote = false;
};

// For "A, B",1,0 the comma inside the quotes is passed over and the result is three fields: the
// quoted text, 1 and 0. An empty line gives one empty field, not none.
Fields splitFields(const QString& line)
{
    Fields f;
    qsizetype i = 0;
    const qsizetype n = line.size();
    for (;;) {
        const qsizetype start = i;
        while (i < n && (line[i] == u' ' || line[i] == u'\t'))
            ++i;
        if (i < n && line[i] == u'"') {
            const qsizetype close = line.indexOf(u'"', i + 1);
            // Without a closing quote the later commas cannot be told from text, so the rest of
            // the line becomes one field and the scan ends. Callers must test unclosedQuote before
            // they trust the field count.
            if (close < 0) {
                f.unclosedQuote = true;
                f.raw << line.mid(start);
                return f;
            }
            i = close + 1;
            while (i < n && line[i] != u',') {
                if (line[i] != u' ' && line[i] != u'\t')
                    f.textAfterQuote = true;
                ++i;
            }
        } else {
            while (i < n && line[i] != u',')
                ++i;
        }
        // A comma at the very end leaves i equal to n for one more round, which adds an empty
        // field: A,1, gives A, 1 and an empty third.
        f.raw << line.mid(start, i - start).trimmed();
        if (i >= n)
            return f;
        ++i;   // the comma
    }
}

// A flag field that holds no number reads as 0.
bool holdsNumber(const QString& field)
{
    // Looks for a digit after signs, points and spaces. So -5 and 5x hold a number, while x5, a
    // lone minus and an empty field do not.
    for (QChar c : field) {
        if (c.unicode() >= u'0' && c.unicode() <= u'9')
            return true;
        if (c != u'+' && c != u'-' && c != u'.' && c != u' ')
            return false;
    }
    return false;
}

} // namespace

QString TapeText::stepFlagText(int flag)
{
    return flag == 1 ? QStringLiteral("1 (the fare display steps)") : QStringLiteral("%1 (no step)").arg(flag);
}

QString TapeText::soundFlagText(int flag)
{
    // The index is the flag plus 3, so flag 2 names txtSelectSound(5).
    if (flag >= 1 && flag <= 3)
        return QStringLiteral("%1 (before-announcement sound txtSelectSound(%2))").arg(flag).arg(flag + 3);
    return QStringLiteral("%1 (no sound)").arg(flag);
}

TapeDump TapeText::toUtf8(const QByteArray& cp932)
{
    TapeDump d;
    const QList<RawLine> lines = splitLines(cp932);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const RawLine& l = lines[i];
        const int number = int(i + 1);
        const QString text = Cp932::decode(l.content);
        // Comparing the re-encoded bytes finds the losses that decoding alone would hide.
        if (Cp932::encode(text) != l.content)
            d.problems.append({number, QStringLiteral("the bytes %1 do not convert cleanly from Shift_JIS (read as \"%2\"); "
                                                      "building the file again writes other bytes")
                                           .arg(hexBytes(l.content), text)});
        d.utf8 += text.toUtf8();
        // A last line without an end gets no LF, so fromUtf8 can see that and leave the end off
        // again.
        if (!l.end.isEmpty()) {
            d.utf8 += '\n';
            if (l.end != "\r\n")
                d.notes.append({number, QStringLiteral("ends with %1 alone; build-tape writes CR LF")
                                            .arg(l.end == "\r" ? QStringLiteral("CR") : QStringLiteral("LF"))});
        }
    }
    return d;
}

void TapeText::checkLine(const QString& line, int number, TapeBuild& into)
{
    QStringList unconvertible;
    // Tested both ways, because a character may encode and yet come back as a different one. The
    // character-by-character search below is needed only when the whole line fails.
    const bool lineConverts = Cp932::canEncode(line) && Cp932::decode(Cp932::encode(line)) == line;
    for (char32_t c : lineConverts ? QList<uint>() : line.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (!Cp932::canEncode(one) || Cp932::decode(Cp932::encode(one)) != one)
            unconvertible << QStringLiteral("\"%1\" (%2)").arg(one, codePoint(c));
    }
    unconvertible.removeDuplicates();
    if (!unconvertible.isEmpty()) {
        into.errors.append({number, QStringLiteral("no Shift_JIS form for %1").arg(unconvertible.join(QStringLiteral(", ")))});
        return;
    }
    const Fields f = splitFields(line);
    if (f.unclosedQuote) {
        into.errors.append({number, QStringLiteral("the text's closing quote is missing")});
        return;
    }
    if (f.raw.size() < 3) {
        into.errors.append({number, QStringLiteral("%1 field(s); an announcement has three: text, step flag, sound flag")
                                        .arg(f.raw.size())});
        return;
    }
    if (f.raw.size() > 3) {
        into.errors.append({number, QStringLiteral("%1 fields; an announcement has three (a text holding a comma must be "
                                                   "in double quotes)")
                                        .arg(f.raw.size())});
        return;
    }
    // With its line end: an empty last field is a field only before one.
    const TapeCsvResult r = TapeCsvReader::read(Cp932::encode(line) + "\r\n");
    // Tested before the general failure, so that a flag such as 40000 gets a message naming the
    // range.
    if (r.status == TapeCsvResult::Status::Overflow) {
        into.errors.append({number, QStringLiteral("a flag does not fit -32768 to 32767")});
        return;
    }
    // The size test also protects items[0] below.
    if (!r.ok() || r.items.size() != 1) {
        into.errors.append({number, QStringLiteral("does not read as one announcement")});
        return;
    }
    if (f.textAfterQuote)
        into.warnings.append({number, QStringLiteral("text after the closing quote is dropped: the text reads as \"%1\"")
                                          .arg(r.items[0].Text)});
    const char* const names[] = {"step", "sound"};
    for (int k = 1; k <= 2; ++k) {
        // Field 0 is the text, so k runs over the two flags and names is read at k - 1. These are
        // warnings because the line still loads.
        if (!holdsNumber(f.raw[k]))
            into.warnings.append({number, QStringLiteral("the %1 flag \"%2\" holds no number and reads as 0")
                                              .arg(QLatin1String(names[k - 1]), f.raw[k])});
    }
}

TapeBuild TapeText::fromUtf8(const QByteArray& input)
{
    TapeBuild b;
    QByteArray utf8 = input;
    if (utf8.startsWith("\xEF\xBB\xBF"))
        utf8.remove(0, 3);
    // LF ends a line; a CR before it is the CR LF of a file edited elsewhere.
    QList<QByteArray> lines = utf8.split('\n');
    // Splitting text that ends in LF leaves an empty last piece, which is no line. Empty input
    // also gives one empty piece; once it is removed the list is empty and the error below
    // applies.
    const bool endsWithLineEnd = !lines.isEmpty() && lines.last().isEmpty();
    if (endsWithLineEnd)
        lines.removeLast();
    if (lines.isEmpty()) {
        b.errors.append({0, QStringLiteral("no lines: the simulator disables announcements for an empty file")});
        return b;
    }
    QStringList texts;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray raw = lines[i];
        if (raw.endsWith('\r'))
            raw.chop(1);
        const int number = int(i + 1);
        // A new decoder per line keeps an error in one line from marking the next. hasError is
        // meaningful only after the conversion to QString above it.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(raw);
        if (decoder.hasError()) {
            b.errors.append({number, QStringLiteral("not UTF-8 text (bytes %1)").arg(hexBytes(raw))});
            continue;
        }
        if (text.contains(u'\r')) {
            b.errors.append({number, QStringLiteral("holds a CR inside the line, which the simulator reads as a line end")});
            continue;
        }
        texts << text;
    }
    // Lines that failed were left out of texts, so its indexes match line numbers only when there
    // were no errors. The checks below count on that.
    if (!b.ok())
        return b;

    // Blank lines at the end are no announcements; one inside the file is read as a
    // field and shifts every announcement after it.
    qsizetype last = texts.size();
    while (last > 0 && isBlank(texts[last - 1]))
        --last;
    if (last == 0) {
        b.errors.append({0, QStringLiteral("only blank lines: the simulator disables announcements")});
        return b;
    }
    for (qsizetype i = 0; i < last; ++i) {
        if (isBlank(texts[i]))
            b.errors.append({int(i + 1), QStringLiteral("blank line: the simulator reads it as a field and the "
                                                        "announcements after it shift")});
        else
            checkLine(texts[i], int(i + 1), b);
    }
    // The blank lines still go into the output below, so the file keeps its number of lines.
    if (last < texts.size())
        b.warnings.append({int(last + 1), QStringLiteral("blank lines at the end are not announcements")});
    if (!b.ok())
        return b;

    for (qsizetype i = 0; i < texts.size(); ++i) {
        b.cp932 += Cp932::encode(texts[i]);
        // The last line gets CR LF only if the input ended with a line end: two lines without a
        // final LF give one CR LF, with it two.
        if (i + 1 < texts.size() || endsWithLineEnd)
            b.cp932 += "\r\n";
    }
    // The whole file once more, as the simulator loads it.
    const TapeCsvResult whole = TapeCsvReader::read(b.cp932);
    if (!whole.ok()) {
        b.errors.append({0, whole.status == TapeCsvResult::Status::TooLarge
                                ? QStringLiteral("larger than the simulator reads (%1 bytes, %2 lines)")
                                      .arg(TapeCsvReader::kMaxFileBytes)
                                      .arg(TapeCsvReader::kMaxLines)
                                : QStringLiteral("the simulator would not load the result")});
        // Keeps the rule that cp932 is empty whenever errors is not.
        b.cp932.clear();
    }
    return b;
}
