/*
 * Replaces whole files by writing a temporary beside each target, syncing it and renaming it over
 * the target. The single-file calls all end in writeAll, which works in phases: resolve links,
 * sweep stale side files, write the temporaries, keep the old contents when there are several
 * parts, rename, then drop the backups and sync the folders. No target is touched before the first
 * rename, so an earlier failure only needs the side files removed. The Ops argument carries the
 * replaceable system calls; unlink, link, fchmod and the rollback's rename go straight to the
 * system.
 */
#include "core/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile {

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString reasonOf(int errnum)
{
    return QString::fromLocal8Bit(std::strerror(errnum));
}

// A null error is accepted, which the rollback in writeAll relies on. A given reason wins over the
// system's text for errnum, for failures that Qt reports in its own words.
void fail(Error* error, const QString& path, int errnum, const QString& reason = {})
{
    if (!error)
        return;
    error->path = path;
    error->errnum = errnum;
    error->reason = reason.isEmpty() ? reasonOf(errnum) : reason;
}

// The file a write really replaces: a symbolic link stays a link to the new file.
QString realTarget(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.symLinkTarget();
    return target.isEmpty() ? path : target;
}

// The name stays in the target's own folder because rename cannot cross file systems. For
// /r/10.hy3, process 42 and kind tmp it gives /r/.10.hy3.fd630-42.tmp, the form removeStale takes
// apart again.
QString sideName(const QString& target, const char* kind)
{
    const QFileInfo info(target);
    return info.dir().filePath(QStringLiteral(".%1.fd630-%2.%3")
                                   .arg(info.fileName())
                                   .arg(qint64(::getpid()))
                                   .arg(QLatin1String(kind)));
}

// A rename changes the folder, not the file already synced, so the folder needs its own fsync to
// survive a power cut. Failure is passed over here because the new file is already in place.
void syncFolder(const QString& target)
{
    const int fd = ::open(native(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes the temporary file of one part. On failure it is removed and *error says why.
bool writeTemporary(const QString& shown, const QString& target, const QString& temp, const QByteArray& bytes,
                    int mode, Error* error, const Ops& ops)
{
    const QByteArray tempName = native(temp);
    ::unlink(tempName.constData());   // a leftover of an earlier process with our pid
    // O_EXCL refuses a name that already exists, so the bytes go into a fresh file. With an
    // explicit mode the file starts as 0600, closed to others until fchmod sets the final mode;
    // otherwise 0666 less the umask is what a new file keeps.
    const int fd = ops.open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode >= 0 ? 0600 : 0666);
    if (fd < 0) {
        fail(error, shown, errno);
        return false;
    }
    // The error number comes in by value because close and unlink may overwrite errno before it is
    // reported.
    auto abandon = [&](int errnum) {
        ops.close(fd);
        ::unlink(tempName.constData());
        fail(error, shown, errnum);
        return false;
    };
    // Masking with 07777 drops the file type from st_mode: 0100644 becomes 0644. When there is no
    // old file, stat fails and the mode given at open stays.
    struct stat old {};
    if (mode >= 0)
        ::fchmod(fd, mode_t(mode) & 07777);
    else if (::stat(native(target).constData(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // A write may take fewer bytes than asked, so the loop moves on by n: of 10000 bytes, a first
    // write of 4096 leaves 5904. EINTR repeats without moving, and a result of 0 is reported as a
    // full disk instead of looping for ever.
    while (left > 0) {
        const long n = ops.write(fd, data, static_cast<unsigned long>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return abandon(n < 0 ? errno : ENOSPC);
        data += n;
        left -= n;
    }
    // The contents must reach the disk before the rename does, or a crash could leave the new name
    // on an incomplete file.
    if (ops.fsync(fd) != 0)
        return abandon(errno);
    // A failed close does not go through abandon, which would close the same descriptor a second
    // time.
    if (ops.close(fd) != 0) {
        const int errnum = errno;
        ::unlink(tempName.constData());
        fail(error, shown, errnum);
        return false;
    }
    return true;
}

} // namespace

Ops Ops::system()
{
    Ops ops;
    ops.open = [](const char* path, int flags, int mode) { return ::open(path, flags, mode); };
    ops.write = [](int fd, const char* data, unsigned long size) { return long(::write(fd, data, size)); };
    ops.fsync = [](int fd) { return ::fsync(fd); };
    ops.close = [](int fd) { return ::close(fd); };
    ops.rename = [](const char* from, const char* to) { return ::rename(from, to); };
    return ops;
}

QString temporaryName(const QString& path)
{
    return sideName(realTarget(path), "tmp");
}

bool write(const QString& path, const QByteArray& bytes, Error* error)
{
    return write(path, bytes, error, Ops::system());
}

bool write(const QString& path, const QByteArray& bytes, Error* error, const Ops& ops)
{
    return writeAll({Part{path, bytes}}, error, ops);
}

bool writePrivate(const QString& path, const QByteArray& bytes, Error* error)
{
    return writeAll({Part{path, bytes, 0600}}, error, Ops::system());
}

bool writeAll(const std::vector<Part>& parts, Error* error)
{
    return writeAll(parts, error, Ops::system());
}

bool writeAll(const std::vector<Part>& parts, Error* error, const Ops& ops)
{
    std::vector<QString> targets;
    std::vector<QString> temps;
    // Every path is checked before the disk is touched, so one empty path refuses the whole group.
    for (const Part& part : parts) {
        if (part.path.isEmpty()) {
            fail(error, part.path, ENOENT);
            return false;
        }
        targets.push_back(realTarget(part.path));
        temps.push_back(sideName(targets.back(), "tmp"));
    }
    for (const QString& target : targets)
        removeStale(target);

    // The range may include temporaries not created yet; unlink merely fails on those.
    auto dropTemps = [&](std::size_t from) {
        for (std::size_t i = from; i < temps.size(); ++i)
            ::unlink(native(temps[i]).constData());
    };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!writeTemporary(parts[i].path, targets[i], temps[i], parts[i].bytes, parts[i].mode, error, ops)) {
            dropTemps(0);
            return false;
        }
    }

    // Several files: keep each old one under a second name until all are in place,
    // so that a rename failing half-way can put the earlier ones back. Where the file
    // system has no hard links (FAT on a USB stick) the old contents are kept in memory.
    const bool group = parts.size() > 1;
    std::vector<QString> backups(parts.size());
    std::vector<std::optional<QByteArray>> oldContents(parts.size());
    if (group) {
        // Each part ends in one of three states that the rollback reads: a backup name, old
        // contents in memory, or neither, which means that no target existed before.
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const QString backup = sideName(targets[i], "bak");
            ::unlink(native(backup).constData());
            if (::link(native(targets[i]).constData(), native(backup).constData()) == 0) {
                backups[i] = backup;
                continue;
            }
            if (errno == ENOENT)
                continue;   // nothing there to keep
            QFile old(targets[i]);
            if (!old.open(QIODevice::ReadOnly)) {
                fail(error, parts[i].path, EIO, old.errorString());
                dropTemps(0);
                return false;
            }
            oldContents[i] = old.readAll();
        }
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (ops.rename(native(temps[i]).constData(), native(targets[i]).constData()) != 0) {
            fail(error, parts[i].path, errno);
            // With three parts and a failure at i = 1, temporaries 1 and 2 are removed, target 0
            // is put back, and backups 1 and 2 are dropped because their targets were never
            // replaced. A target that did not exist before is deleted again.
            dropTemps(i);
            for (std::size_t j = 0; j < i; ++j) {
                if (!backups[j].isEmpty())
                    ::rename(native(backups[j]).constData(), native(targets[j]).constData());
                else if (oldContents[j])
                    writeAll({Part{targets[j], *oldContents[j]}}, nullptr, Ops::system());
                else
                    ::unlink(native(targets[j]).constData());
            }
            for (std::size_t j = i; j < parts.size(); ++j)
                if (!backups[j].isEmpty())
                    ::unlink(native(backups[j]).constData());
            return false;
        }
    }
    for (const QString& backup : backups)
        if (!backup.isEmpty())
            ::unlink(native(backup).constData());
    for (const QString& target : targets)
        syncFolder(target);
    return true;
}

int removeStale(const QString& path)
{
    // A file path limits the sweep to that file's own side files; a folder path takes in those of
    // any target there.
    const QFileInfo info(path);
    const bool folder = info.isDir();
    const QDir dir = folder ? QDir(path) : info.dir();
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.fd630-(\\d+)\\.(tmp|bak)$"));
    int removed = 0;
    const QStringList entries = dir.entryList({QStringLiteral(".*.fd630-*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        const QRegularExpressionMatch m = pattern.match(entry);
        if (!m.hasMatch() || (!folder && m.captured(1) != info.fileName()))
            continue;
        bool ok = false;
        const qint64 pid = m.captured(2).toLongLong(&ok);
        if (!ok || pid <= 0 || pid == qint64(::getpid()))
            continue;
        // Signal 0 delivers nothing and only asks whether the process exists. ESRCH alone proves
        // that it is gone; EPERM, for instance, means that it runs under another user.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;   // that process still runs (or is not ours to ask)
        if (::unlink(native(dir.filePath(entry)).constData()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace SafeFile
