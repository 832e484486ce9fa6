#pragma once
// Announcement files (<route>tp.csv, code page 932 with CR LF) to and from
// UTF-8 text with LF line ends. The text is carried over as it is, line for
// line, so a file turned into text and back is the same bytes; each line is
// checked by the simulator's own announcement reader.
#include <QByteArray>
#include <QString>
#include <QStringList>

struct TapeLineNote {
    int line = 0;     // 1-based; 0: the whole file
    QString text;
};

struct TapeDump {
    QByteArray utf8;
    QList<TapeLineNote> problems;   // bytes that do not convert cleanly
    QList<TapeLineNote> notes;      // line ends other than CR LF
};

struct TapeBuild {
    QByteArray cp932;               // empty when errors is not
    QList<TapeLineNote> errors;     // lines the simulator would not read as one announcement
    QList<TapeLineNote> warnings;   // lines it reads, but perhaps not as meant
    bool ok() const { return errors.isEmpty(); }
};

class TapeText {
public:
    static TapeDump toUtf8(const QByteArray& cp932);
    static TapeBuild fromUtf8(const QByteArray& utf8);

    // What one line of text reads as: an error (the line is not one announcement) or
    // warnings. The line holds no line end.
    static void checkLine(const QString& line, int number, TapeBuild& into);

    // "1 (steps)", "2 (sound txtSelectSound(5))" …
    static QString stepFlagText(int flag);
    static QString soundFlagText(int flag);
};
