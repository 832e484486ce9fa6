/*
 * Gives each speech engine a temporary folder of its own and clears away those left by processes
 * that have ended. The constructor finds or makes the per-user folder, removes stale entries, then
 * creates a uniquely named folder inside; the destructor deletes it. The process id in the name
 * ties a folder to its owner, so removeStale() depends on the constructor's naming. Any failure
 * leaves path_ empty, which callers see through isValid().
 */
#include "sound/SpeechRuntimeDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kPrefix = QStringLiteral("speech-");

bool privateFolderOfMine(const QString& path)
{
    // lstat() does not follow links, so a symbolic link fails the directory test even when it
    // points to a suitable folder.
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    if (lstat(native.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool processRuns(qint64 pid)
{
    // kill() takes zero and negative ids as process groups, and the upper bound keeps the cast to
    // pid_t from changing the number.
    if (pid <= 0 || pid > 0x3FFFFFFF)
        return false;
    // Signal 0 sends nothing and only checks for existence; EPERM means the process exists but
    // belongs to another user.
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

QString SpeechRuntimeDir::userFolder(const QString& base)
{
    QString path;
    if (!base.isEmpty()) {
        QDir().mkpath(base);
        path = QDir(base).filePath(QStringLiteral("FD-630"));
    } else {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (!runtime.isEmpty() && privateFolderOfMine(QFile::decodeName(runtime)))
            path = QDir(QFile::decodeName(runtime)).filePath(QStringLiteral("FD-630"));
        else
            path = QDir(QDir::tempPath()).filePath(QStringLiteral("FD-630-%1").arg(geteuid()));
    }
    const QByteArray native = QFile::encodeName(path);
    // An existing path is accepted for now, whatever it is; the check below decides.
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // Somebody else's folder, or one others may enter, is never used.
    return privateFolderOfMine(path) ? path : QString();
}

int SpeechRuntimeDir::removeStale(const QString& userFolder)
{
    int removed = 0;
    const QDir dir(userFolder);
    for (const QString& name : dir.entryList({kPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        bool ok = false;
        // "speech-1234-Ab3xYz" gives 1234. A name without a number there is left alone, and so are
        // this process's other folders, since its own id is running.
        const qint64 pid = name.mid(kPrefix.size()).section(u'-', 0, 0).toLongLong(&ok);
        if (!ok || processRuns(pid))
            continue;
        if (QDir(dir.filePath(name)).removeRecursively())
            ++removed;
    }
    return removed;
}

SpeechRuntimeDir::SpeechRuntimeDir(const QString& base)
{
    const QString user = userFolder(base);
    if (user.isEmpty())
        return;
    removeStale(user);
    // speech-<pid>-XXXXXX: one for each engine of the process.
    QByteArray name = QFile::encodeName(
        QDir(user).filePath(kPrefix + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-XXXXXX")));
    // mkdtemp() makes the folder with mode 0700 and writes the final name over the X's in the
    // buffer, so path_ is read from it afterwards.
    if (mkdtemp(name.data()))
        path_ = QFile::decodeName(name);
}

SpeechRuntimeDir::~SpeechRuntimeDir()
{
    // An empty QDir path means the working directory, which would be deleted without this test.
    if (!path_.isEmpty())
        QDir(path_).removeRecursively();
}

QString SpeechRuntimeDir::filePath(const QString& name) const
{
    return QDir(path_).filePath(name);
}
