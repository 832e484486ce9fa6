#pragma once
// Cuts an announcement into the lines Open JTalk is given one at a time. It reads
// one line of at most about 1 KB and drops the rest, so a long text is fed in
// pieces: sentences (ended by 。！？ or a line end), a sentence still too long cut
// at 、, and a run without either cut at the limit. The first sentence stands
// alone so that speech can start while the rest is synthesised; the sentences
// after it are joined into lines up to the limit, to start fewer processes.
#include <QString>
#include <QStringList>

class SpeechSentences {
public:
    static constexpr int kMaxLineBytes = 900;  // UTF-8, below Open JTalk's line buffer

    static QStringList split(const QString& text, int maxBytes = kMaxLineBytes);
};
