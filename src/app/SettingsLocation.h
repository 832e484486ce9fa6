#pragma once
// Where the settings file lives when the command line names none, and where the
// program finds its own shared files (the sample settings, the guide).
//
// A build tree (CMakeCache.txt in the executable's folder or the one above it) or a
// portable copy (a file <model>.portable beside the executable) keeps its settings
// beside the executable, when that folder can be written. Anything else (an installed
// program) keeps them in $XDG_CONFIG_HOME/<model>/ (~/.config/<model>/).
#include <QString>

class SettingsLocation {
public:
    struct Facts {
        QString programFolder;
        QString modelName;
        bool buildTree = false;
        bool portable = false;
        bool besideWritable = false;    // <programFolder>/<model>.in4 can be written
        QString xdgConfigHome;          // may be empty
        QString home;
    };

    static QString choose(const Facts& facts);

    // The facts of this process's file system and environment.
    static Facts facts(const QString& programFolder, const QString& modelName);

    // choose() with the facts of this process.
    static QString defaultPath(const QString& programFolder, const QString& modelName);

    // The settings file beside the executable exists and can be written, or can be created.
    static bool canWriteBeside(const QString& programFolder, const QString& modelName);

    // The checkout a build tree was configured from (CMAKE_HOME_DIRECTORY of its
    // CMakeCache.txt), or "" when programFolder is not in a build tree.
    static QString sourceFolder(const QString& programFolder);

    // The folder holding samples/ and docs/: the checkout of a build tree, else
    // <programFolder>/../share/FD-630 for an installed program; "" when there is none.
    static QString sharedFolder(const QString& programFolder);

    // The sample settings a first start begins with, or "" when there are none.
    static QString sampleSettings(const QString& programFolder);

    // The guide's first page, or "" when it is not there.
    static QString guide(const QString& programFolder);
};
