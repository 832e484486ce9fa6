#pragma once
// The one way this project writes a file. The new contents go to a temporary file
// in the target's folder; every write, the fsync and the close are checked, and only
// a complete file is renamed over the target, so a full disk, a signal or a kill
// never leaves the target short or empty: it is either the old file or the new one.
//
// Temporary files are named ".<name>.fd630-<pid>.tmp" beside the target (and, while a
// group of files is replaced, the old ones are kept as ".<name>.fd630-<pid>.bak"); a
// later write, or removeStale(), removes those of processes that no longer run.
#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace SafeFile {

// What failed, for the caller to report: the file and the system's reason.
struct Error {
    QString path;     // the target the caller asked for
    QString reason;   // e.g. "No space left on device"
    int errnum = 0;   // errno, 0 when not from the system
    QString text() const { return path + QStringLiteral(": ") + reason; }
};

// The system calls the writer makes, replaceable so that tests can fail each one.
struct Ops {
    std::function<int(const char* path, int flags, int mode)> open;
    std::function<long(int fd, const char* data, unsigned long size)> write;
    std::function<int(int fd)> fsync;
    std::function<int(int fd)> close;
    std::function<int(const char* from, const char* to)> rename;
    static Ops system();
};

// Writes bytes as the whole new contents of path. The old file, if any, keeps its
// permissions for the new one. Returns false with *error set when nothing changed.
bool write(const QString& path, const QByteArray& bytes, Error* error = nullptr);
bool write(const QString& path, const QByteArray& bytes, Error* error, const Ops& ops);

// As write(), but the file is readable by its owner only (0600), old file or not.
bool writePrivate(const QString& path, const QByteArray& bytes, Error* error = nullptr);

struct Part {
    QString path;
    QByteArray bytes;
    int mode = -1;   // permissions of the new file; -1: those of the old one (new: 0666 less umask)
};

// Files that belong together (a route's fare file, announcements, readings,
// positions): all are written, or none of the targets is replaced.
bool writeAll(const std::vector<Part>& parts, Error* error = nullptr);
bool writeAll(const std::vector<Part>& parts, Error* error, const Ops& ops);

// The temporary name this process uses for path.
QString temporaryName(const QString& path);

// Removes the temporary files of dead processes beside path (any target in the
// folder when path names a folder). Returns how many were removed.
int removeStale(const QString& path);

} // namespace SafeFile
