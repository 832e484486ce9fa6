#pragma once
// fd-data's commands for announcement files: dump-tape, build-tape, check-tape.
#include <QStringList>

namespace TapeCommands {

// The arguments after the command word; the result is the exit status.
int dumpTape(const QStringList& args);
int buildTape(const QStringList& args);
int checkTape(const QStringList& args);

} // namespace TapeCommands
