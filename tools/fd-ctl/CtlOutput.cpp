/*
 * Prints fd-ctl's messages to standard error and its results to standard output, one line at a
 * time. A state goes out either as the JSON object it makes of itself or as one "key: value" line
 * per field.
 */
#include "CtlOutput.h"

#include <QJsonDocument>
#include <cstdio>

#include "console/ConsoleState.h"

namespace CtlOutput {

void err(const QString& text)
{
    std::fprintf(stderr, "fd-ctl: %s\n", qUtf8Printable(text));
}

void out(const QString& text)
{
    std::fprintf(stdout, "%s\n", qUtf8Printable(text));
    // Standard output is block-buffered when it goes to a pipe; without the flush a reader of
    // watch would see stops late.
    std::fflush(stdout);
}

QString json(const QJsonObject& o)
{
    // Compact form has no line breaks, so each object stays on one line.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void printState(const ConsoleState& s, bool asJson)
{
    if (asJson) {
        out(json(s.toJson()));
        return;
    }
    auto onOff = [](bool b) { return b ? QStringLiteral("on") : QStringLiteral("off"); };
    out(QStringLiteral("route: ") + s.route);
    out(QStringLiteral("section: %1").arg(s.section));
    out(QStringLiteral("stop: %1/%2").arg(s.stopNumber).arg(s.stopCount));
    out(QStringLiteral("stop name: ") + s.stopName);
    // Fares are numbered from 1 in the output: fares[0] is "fare 1".
    for (std::size_t i = 0; i < s.fares.size(); ++i)
        out(QStringLiteral("fare %1: %2").arg(i + 1).arg(s.fares[i]));
    out(QStringLiteral("backlight: ") + s.backlight);
    out(QStringLiteral("late night: ") + onOff(s.lateNight));
    out(QStringLiteral("cleared: ") + onOff(s.cleared));
    out(QStringLiteral("busy: ") + onOff(s.busy));
    out(QStringLiteral("lamp test: ") + onOff(s.lampTest));
    out(QStringLiteral("pending stop: %1").arg(s.pendingStop));
    out(QStringLiteral("pending: %1").arg(s.pending));
}

} // namespace CtlOutput
