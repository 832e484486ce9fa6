#include "app/SettingsLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "settings/mdlIniIo.h"

namespace {

const QString kShared = QStringLiteral("FD-630");

// The build tree's CMakeCache.txt: in the program's folder (the simulator) or the one above (the tools).
QString cacheFile(const QString& programFolder)
{
    for (const QString& folder : {programFolder, programFolder + QStringLiteral("/..")}) {
        const QString cache = QDir::cleanPath(folder + QStringLiteral("/CMakeCache.txt"));
        if (QFileInfo(cache).isFile())
            return cache;
    }
    return {};
}

} // namespace

QString SettingsLocation::choose(const Facts& f)
{
    if ((f.buildTree || f.portable) && f.besideWritable)
        return mdlIniIo::settingsPath(f.programFolder, f.modelName);
    // A relative $XDG_CONFIG_HOME is invalid and is ignored, as the base directory rules say.
    const QString config = !f.xdgConfigHome.isEmpty() && QDir::isAbsolutePath(f.xdgConfigHome)
                               ? f.xdgConfigHome
                               : f.home + QStringLiteral("/.config");
    return mdlIniIo::settingsPath(QDir::cleanPath(config + u'/' + f.modelName), f.modelName);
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

SettingsLocation::Facts SettingsLocation::facts(const QString& programFolder, const QString& modelName)
{
    Facts f;
    f.programFolder = programFolder;
    f.modelName = modelName;
    f.buildTree = !cacheFile(programFolder).isEmpty();
    f.portable = QFileInfo::exists(programFolder + u'/' + modelName + QStringLiteral(".portable"));
    f.besideWritable = canWriteBeside(programFolder, modelName);
    f.xdgConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    f.home = QDir::homePath();
    return f;
}

QString SettingsLocation::defaultPath(const QString& programFolder, const QString& modelName)
{
    return choose(facts(programFolder, modelName));
}

QString SettingsLocation::sourceFolder(const QString& programFolder)
{
    QFile cache(cacheFile(programFolder));
    if (cache.fileName().isEmpty() || !cache.open(QIODevice::ReadOnly))
        return {};
    const QByteArray key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    // The cache is a few hundred short lines; a line this long is no cache's.
    for (int n = 0; n < 100000 && !cache.atEnd(); ++n) {
        const QByteArray line = cache.readLine(64 * 1024).trimmed();
        if (line.startsWith(key))
            return QString::fromLocal8Bit(line.mid(key.size()));
    }
    return {};
}

QString SettingsLocation::sharedFolder(const QString& programFolder)
{
    // A build tree's own checkout first: an older installation may lie beside it.
    const QString source = sourceFolder(programFolder);
    if (!source.isEmpty() && QFileInfo(source + QStringLiteral("/samples")).isDir())
        return source;
    const QString installed = QDir::cleanPath(programFolder + QStringLiteral("/../share/") + kShared);
    if (QFileInfo(installed).isDir())
        return installed;
    return {};
}

QString SettingsLocation::sampleSettings(const QString& programFolder)
{
    const QString shared = sharedFolder(programFolder);
    const QString file = shared + QStringLiteral("/samples/settings/") + kShared + QStringLiteral(".in4");
    return !shared.isEmpty() && QFileInfo(file).isFile() ? file : QString();
}

QString SettingsLocation::guide(const QString& programFolder)
{
    const QString shared = sharedFolder(programFolder);
    const QString file = shared + QStringLiteral("/docs/README.md");
    return !shared.isEmpty() && QFileInfo(file).isFile() ? file : QString();
}
