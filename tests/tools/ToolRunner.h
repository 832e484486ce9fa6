/*
 * Starts a tool from the build tree, blocks until it ends and returns its exit code with both
 * streams read as UTF-8; an exit of -1 marks a run that gave no code.
 */
#pragma once
// Runs one of the built command-line tools and collects what it printed.
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

struct ToolRun {
    int exit = -1;
    QString out;
    QString err;
};

inline QString toolPath(const QString& name)
{
    return QStringLiteral(FD_BINARY_DIR "/tools/") + name;
}

inline bool toolBuilt(const QString& name)
{
    return QFileInfo(toolPath(name)).isExecutable();
}

inline ToolRun runTool(const QString& name, const QStringList& args, const QString& workingDir = {})
{
    QProcess p;
    p.setProgram(toolPath(name));
    p.setArguments(args);
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.start();
    ToolRun r;
    // Reached when the tool could not start, ran for over 60 s or crashed.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        // The process must be gone before the QProcess is destroyed.
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("did not finish: ") + p.errorString();
        return r;
    }
    r.exit = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
