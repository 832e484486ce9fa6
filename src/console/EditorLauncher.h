#pragma once
// Starts the route data editor (fd-edit) as a program of its own on a fare data file.
#include <QString>

namespace EditorLauncher {

// fd-edit beside the running program (or in tools/ of a build tree), else on PATH; empty when
// there is none.
QString findEditor(const QString& programFolder);

// The fare file of the route typed on the console: the keypad's route (entry mode 0) or the
// digit lists' route, in the fare folder.
QString fareFile(const QString& fareFolder, const QString& routeText);

// False, with a message for the user, when the editor cannot be started.
bool start(const QString& programFolder, const QString& fareFile, QString* error = nullptr);

} // namespace EditorLauncher
