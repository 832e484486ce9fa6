#pragma once
// A recording script: one action a line, a time in seconds from the start and a
// console command ("2.5 next"); "#" starts a comment. The recording lasts until
// the time of "end", or, without one, until the time of the last action. A line
// "T start" begins the video at T: what comes before runs but is not recorded.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "console/ConsoleCommand.h"

struct ScriptAction {
    qint64 ms = 0;
    ConsoleCommand command;
    int line = 0;   // from 1, for messages
};

struct RecordScript {
    std::vector<ScriptAction> actions;   // in time order; no "end" or "start" among them
    qint64 endMs = 0;
    qint64 startMs = 0;                  // the video's first frame


    static constexpr qint64 kMaxMs = 6LL * 3600 * 1000;

    struct Parsed;
    static Parsed parse(const QString& text);

    // A time "12", "12.5", "0.040"; milliseconds, none when it is not one.
    static std::optional<qint64> parseTime(const QString& word);
};

struct RecordScript::Parsed {
    std::optional<RecordScript> script;
    QStringList errors;   // "line N: what is wrong", every wrong line
};
