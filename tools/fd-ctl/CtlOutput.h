#pragma once
// fd-ctl's output, the same over the session bus and over MQTT: its exit
// status, its messages, and the state as lines or one JSON object.
#include <QJsonObject>
#include <QString>

struct ConsoleState;

namespace CtlOutput {

enum Exit { kOk = 0, kFailed = 1, kUsage = 2 };

void err(const QString& text);   // "fd-ctl: TEXT" on standard error
void out(const QString& text);   // a line on standard output, flushed
QString json(const QJsonObject& o);
void printState(const ConsoleState& s, bool asJson);

} // namespace CtlOutput
