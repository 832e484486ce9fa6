#pragma once
// The announcements of a recording as subtitles: SubRip (.srt) or WebVTT (.vtt),
// one cue an announcement, times to the millisecond.
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

struct SubtitleCue {
    qint64 startMs = 0;
    qint64 endMs = 0;
    QString text;
};

class SubtitleFile {
public:
    enum class Format { SubRip, WebVtt };
    // By the extension (.srt, .vtt); none for others.
    static std::optional<Format> formatFor(const QString& path);
    static QByteArray write(Format format, const std::vector<SubtitleCue>& cues);
    // "00:01:02,345" (SubRip) or "00:01:02.345" (WebVTT).
    static QString time(qint64 ms, Format format);
    // The text as a cue may hold it: no blank lines; in WebVTT "&", "<" and ">" escaped.
    static QString cueText(const QString& text, Format format);
};
