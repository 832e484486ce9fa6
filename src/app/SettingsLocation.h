#pragma once
// Where the settings file lives when the command line names none: beside the
// executable as always, or, when that cannot be written (an installed program),
// in the user's configuration folder.
#include <QString>

class SettingsLocation {
public:
    // besideWritable: whether <programFolder>/<model>.in4 can be written;
    // xdgConfigHome is $XDG_CONFIG_HOME (may be empty), home the user's home folder.
    static QString choose(const QString& programFolder, const QString& modelName, bool besideWritable,
                          const QString& xdgConfigHome, const QString& home);

    // The settings file beside the executable exists and can be written, or can be created.
    static bool canWriteBeside(const QString& programFolder, const QString& modelName);

    // choose() with this process's file system and environment.
    static QString defaultPath(const QString& programFolder, const QString& modelName);
};
