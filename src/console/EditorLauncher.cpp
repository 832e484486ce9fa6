/*
 * Finds the editor, builds its command line and starts it detached, so that it keeps running when
 * this program ends. start() does all three for a Target the caller has filled in; fareFile()
 * gives the path for it.
 */
#include "console/EditorLauncher.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "console/RouteEntry.h"

namespace EditorLauncher {

QString findEditor(const QString& programFolder)
{
    // Beside the program when installed; in tools/ of a build tree.
    for (const QString& relative : {QStringLiteral("fd-edit"), QStringLiteral("tools/fd-edit")}) {
        // A folder of that name or a file that cannot be executed is passed over, and the search
        // goes on to PATH.
        const QFileInfo candidate(QDir(programFolder).filePath(relative));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("fd-edit"));
}

// Only builds the path; whether the file exists is not checked.
QString fareFile(const QString& fareFolder, const QString& routeText)
{
    return RouteEntry::withSeparator(fareFolder) + RouteEntry::routeNumber(routeText) + QStringLiteral(".hy3");
}

QStringList arguments(const Target& target)
{
    // Paths are made absolute against this process's current folder, so they do not depend on the
    // editor's. A settings file that does not exist is left out along with its option.
    QStringList args;
    if (!target.settingsFile.isEmpty() && QFileInfo(target.settingsFile).isFile())
        args << QStringLiteral("--settings") << QFileInfo(target.settingsFile).absoluteFilePath();
    // The simulator's rule: an empty folder setting is the current folder.
    args << QStringLiteral("--announcements")
         << QFileInfo(target.tapeFolder.isEmpty() ? QStringLiteral(".") : target.tapeFolder).absoluteFilePath();
    args << QFileInfo(target.fareFile).absoluteFilePath();
    return args;
}

bool start(const QString& programFolder, const Target& target, QString* error)
{
    const QString editor = findEditor(programFolder);
    if (editor.isEmpty()) {
        if (error)
            *error = QStringLiteral("運賃データエディタ (fd-edit) が見つかりません。\r\n"
                                    "このプログラムと同じフォルダーか PATH の通ったフォルダーに置いてください。");
        return false;
    }
    // The arguments go over as a list without a shell, so spaces in paths need no quoting.
    if (!QProcess::startDetached(editor, arguments(target))) {
        if (error)
            *error = QStringLiteral("運賃データエディタ (%1) を起動できません。").arg(editor);
        return false;
    }
    return true;
}

} // namespace EditorLauncher
