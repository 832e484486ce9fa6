/*
 * Turns a script's text into a list of actions plus the times at which the video starts and ends.
 * parse() goes through the lines once; what is left of a line outside its comment must open with a
 * time that parseTime() accepts, followed by "start" or by words for ConsoleCommand::parse().
 * Errors are gathered over the lines and do not end the loop, so one run can report several. A
 * script is handed back only when no error was found and it lasts longer than 0 s.
 */
#include "record/RecordScript.h"

#include <QRegularExpression>

std::optional<qint64> RecordScript::parseTime(const QString& word)
{
    static const QRegularExpression time(QStringLiteral("^([0-9]{1,6})(?:\\.([0-9]{1,3}))?$"));
    const QRegularExpressionMatch m = time.match(word);
    if (!m.hasMatch())
        return std::nullopt;
    const qint64 seconds = m.captured(1).toLongLong();
    // Padded on the right, so the digits count as a fraction: "12.5" gives "500" and 12500 ms,
    // "0.04" gives "040" and 40 ms, and "12" gives "000".
    const qint64 ms = m.captured(2).leftJustified(3, u'0').toLongLong();
    return seconds * 1000 + ms;
}

RecordScript::Parsed RecordScript::parse(const QString& text)
{
    Parsed result;
    RecordScript script;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // A byte-order mark (as some editors write one) is not part of the first line.
    const QStringList lines = (text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text).split(u'\n');
    std::optional<int> endLine;
    std::optional<int> startLine;
    // Time of the latest accepted line, "start" and "end" included. A rejected line leaves it
    // alone, so one bad line does not put the next ones out of order.
    qint64 last = 0;
    bool any = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int n = int(i + 1);
        QString line = lines[i];
        const qsizetype hash = line.indexOf(u'#');
        if (hash >= 0)
            line.truncate(hash);
        const QStringList words = line.split(space, Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        auto error = [&result, n](const QString& what) { result.errors << QStringLiteral("line %1: %2").arg(n).arg(what); };
        const std::optional<qint64> ms = parseTime(words[0]);
        if (!ms) {
            error(QStringLiteral("'%1' is not a time in seconds (like 12 or 12.5)").arg(words[0]));
            continue;
        }
        if (*ms > kMaxMs) {
            error(QStringLiteral("%1 s is past the longest recording (%2 s)").arg(words[0]).arg(kMaxMs / 1000));
            continue;
        }
        if (words.size() < 2) {
            error(QStringLiteral("a command is needed after the time"));
            continue;
        }
        // Taken before the console's parser sees it: "start" sets a time and adds no action, but
        // it must keep to the time order like the rest.
        if (words[1] == QLatin1String("start")) {
            if (words.size() > 2)
                error(QStringLiteral("'start' takes nothing after it"));
            else if (startLine)
                error(QStringLiteral("the video can start only once ('start' on line %1)").arg(*startLine));
            else if (endLine)
                error(QStringLiteral("nothing can follow 'end' (line %1)").arg(*endLine));
            else if (any && *ms < last)
                error(QStringLiteral("%1 s is before the line above (%2 s): write the lines in time order")
                          .arg(words[0], QString::number(double(last) / 1000.0)));
            else {
                startLine = n;
                script.startMs = *ms;
                last = *ms;
                any = true;
            }
            continue;
        }
        const ConsoleCommand::Parsed command = ConsoleCommand::parse(words.mid(1));
        if (!command.command) {
            error(command.error);
            continue;
        }
        if (endLine) {
            error(QStringLiteral("nothing can follow 'end' (line %1)").arg(*endLine));
            continue;
        }
        // Equal times pass, and such actions stay in the order of their lines.
        if (any && *ms < last) {
            error(QStringLiteral("%1 s is before the line above (%2 s): write the lines in time order")
                      .arg(words[0], QString::number(double(last) / 1000.0)));
            continue;
        }
        any = true;
        last = *ms;
        if (command.command->kind == ConsoleCommand::Kind::End) {
            endLine = n;
            script.endMs = *ms;
            continue;
        }
        script.actions.push_back({*ms, *command.command, n});
    }
    if (!result.errors.isEmpty())
        return result;
    if (!any) {
        result.errors << QStringLiteral("the script has no actions");
        return result;
    }
    // With "5 start" as the only line, both times are 5000 and the next check refuses the script.
    if (!endLine)
        script.endMs = last;
    if (script.endMs <= script.startMs) {
        result.errors << QStringLiteral("the recording would last 0 s: give 'end' a later time");
        return result;
    }
    result.script = std::move(script);
    return result;
}
