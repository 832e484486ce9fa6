#pragma once
// What the command-line tools print on standard error.
#include <QString>

namespace ToolMessages {

// "tool: text" on standard error; control characters (texts may come from files)
// are shown as "?".
void error(const char* tool, QString text);

// Qt's and the simulator's diagnostics (font choices, platform notes) pass only
// when verbose; fatal ones always do.
void showDiagnostics(bool verbose);

} // namespace ToolMessages
