/*
 * Turns timed cues into the bytes of a subtitle file. For each cue, write cleans the text with
 * cueText, skips it if nothing is left, and formats both ends with time; formatFor picks the
 * format from a path's extension, in either case.
 */
#include "record/SubtitleFile.h"

#include <QFileInfo>
#include <QStringList>

std::optional<SubtitleFile::Format> SubtitleFile::formatFor(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == u"srt")
        return Format::SubRip;
    if (ext == u"vtt")
        return Format::WebVtt;
    return std::nullopt;
}

QString SubtitleFile::time(qint64 ms, Format format)
{
    // A negative time counts as 0. Hours are not wrapped, so 3723004 ms gives 01:02:03,004 in
    // SubRip and 100 hours take three digits.
    ms = std::max<qint64>(0, ms);
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(format == Format::SubRip ? QStringLiteral(",") : QStringLiteral("."))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString SubtitleFile::cueText(const QString& text, Format format)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    // The ampersand goes first, or those brought in by the other two escapes would be escaped
    // again.
    if (format == Format::WebVtt)
        t.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
    // A blank line would end the cue.
    QStringList lines = t.split(u'\n');
    lines.removeIf([](const QString& l) { return l.trimmed().isEmpty(); });
    return lines.join(u'\n');
}

QByteArray SubtitleFile::write(Format format, const std::vector<SubtitleCue>& cues)
{
    QString out;
    if (format == Format::WebVtt)
        out += QStringLiteral("WEBVTT\n\n");
    int n = 0;
    for (const SubtitleCue& c : cues) {
        const QString text = cueText(c.text, format);
        if (text.isEmpty())
            continue;
        // Counted only for cues written, so the numbers run on from 1 without gaps.
        if (format == Format::SubRip)
            out += QString::number(++n) + u'\n';
        out += time(c.startMs, format) + QStringLiteral(" --> ") + time(c.endMs, format) + u'\n' + text
             + QStringLiteral("\n\n");
    }
    return out.toUtf8();
}
