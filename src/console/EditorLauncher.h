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

// What the editor is started on: the route's fare file, and what the simulator reads with it.
struct Target {
    QString fareFile;
    QString settingsFile;   // the simulator's settings (.in4), for the preview; empty: none yet
    QString tapeFolder;     // the announcement folder (<route>tp.csv); empty: the current folder
};

// The editor's command line for a target.
QStringList arguments(const Target& target);

// False, with a message for the user, when the editor cannot be started.
bool start(const QString& programFolder, const Target& target, QString* error = nullptr);

} // namespace EditorLauncher
