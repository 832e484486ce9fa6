#include "app/SettingsLocation.h"

#include <QDir>
#include <QFileInfo>

#include "settings/mdlIniIo.h"

QString SettingsLocation::choose(const QString& programFolder, const QString& modelName, bool besideWritable,
                                 const QString& xdgConfigHome, const QString& home)
{
    if (besideWritable)
        return mdlIniIo::settingsPath(programFolder, modelName);
    // A relative $XDG_CONFIG_HOME is invalid and is ignored, as the base directory rules say.
    const QString config = !xdgConfigHome.isEmpty() && QDir::isAbsolutePath(xdgConfigHome)
                               ? xdgConfigHome
                               : home + QStringLiteral("/.config");
    return mdlIniIo::settingsPath(QDir::cleanPath(config + u'/' + modelName), modelName);
}

bool SettingsLocation::canWriteBeside(const QString& programFolder, const QString& modelName)
{
    // The save goes through a temporary file beside it, so the folder must take new files too.
    const QFileInfo folder(programFolder);
    if (!folder.isDir() || !folder.isWritable())
        return false;
    const QFileInfo file(mdlIniIo::settingsPath(programFolder, modelName));
    return !file.exists() || (file.isFile() && file.isWritable());
}

QString SettingsLocation::defaultPath(const QString& programFolder, const QString& modelName)
{
    return choose(programFolder, modelName, canWriteBeside(programFolder, modelName),
                  qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath());
}
