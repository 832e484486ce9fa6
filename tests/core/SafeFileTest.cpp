/*
 * Checks that files are replaced completely or not at all, alone and in groups, and that the INI
 * writer reports errors the same way. Failures come from failingAt, which swaps one system call
 * for a version that fails at a chosen point. Each test works in its own temporary directory and
 * counts the files left there to find forgotten temporary ones.
 */
#include "core/SafeFile.h"
#include "core/IniValuesFile.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The marker text sets a missing file apart from an empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Returns void because the ASSERT macros need that; a failure leaves only this helper, not the
// calling test.
void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The n-th call of one kind fails with errno; the others go to the system.
SafeFile::Ops failingAt(const std::string& which, int n)
{
    SafeFile::Ops ops = SafeFile::Ops::system();
    // The counter is shared because the lambda is copied into the operation; n counts from 1, and
    // calls after the n-th work again.
    auto count = std::make_shared<int>(0);
    auto hit = [count, n]() { return ++*count == n; };
    // At most 3 bytes go through per call, so the writer has to loop. With n = 2, the failure
    // comes when 3 bytes are already in the file.
    if (which == "write")
        ops.write = [hit](int fd, const char* d, unsigned long s) -> long {
            if (hit()) { errno = ENOSPC; return -1; }
            return long(::write(fd, d, s > 3 ? 3 : s));   // short writes on the way
        };
    // A write that returns 0 sets no errno and makes no progress; it has to end as a failure, not
    // as an endless loop.
    if (which == "short")
        ops.write = [](int, const char*, unsigned long) -> long { return 0; };
    if (which == "fsync")
        ops.fsync = [hit](int fd) { if (hit()) { errno = EIO; return -1; } return ::fsync(fd); };
    // Really closes first, so the simulated error does not leak a descriptor.
    if (which == "close")
        ops.close = [hit](int fd) { ::close(fd); if (hit()) { errno = EIO; return -1; } return 0; };
    if (which == "rename")
        ops.rename = [hit](const char* a, const char* b) { if (hit()) { errno = EXDEV; return -1; } return ::rename(a, b); };
    if (which == "open")
        ops.open = [hit](const char* p, int f, int m) { if (hit()) { errno = EACCES; return -1; } return ::open(p, f, m); };
    return ops;
}

TEST(SafeFile, WritesAndReplaces)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("1.hy3"));
    ASSERT_TRUE(SafeFile::write(path, "first"));
    ASSERT_TRUE(SafeFile::write(path, "second"));
    EXPECT_EQ(readAll(path), "second");
    // Hidden files are included because temporary names start with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(SafeFile, EveryFailureKeepsTheOldFileAndNamesIt)
{
    struct Case { const char* which; int n; };
    const Case cases[] = {{"open", 1}, {"write", 1}, {"write", 2}, {"short", 1}, {"fsync", 1}, {"close", 1}, {"rename", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.which) + " #" + std::to_string(c.n));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("1.hy3"));
        put(path, "old contents");
        SafeFile::Error error;
        EXPECT_FALSE(SafeFile::write(path, QByteArray(100, 'x'), &error, failingAt(c.which, c.n)));
        EXPECT_EQ(readAll(path), "old contents");
        EXPECT_EQ(error.path, path);
        EXPECT_FALSE(error.reason.isEmpty());
        EXPECT_TRUE(error.text().startsWith(path + QStringLiteral(": ")));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "temporary file left";
    }
}

TEST(SafeFile, AGroupIsAllWrittenOrNoneReplaced)
{
    // Fails each of the first three renames in turn. Files replaced before the failure must get
    // their old content back, and the one that was new must be gone.
    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("9.hy3"));
        const QString b = dir.filePath(QStringLiteral("9tp.csv"));
        const QString c = dir.filePath(QStringLiteral("readings.csv"));   // not there before
        put(a, "old a");
        put(b, "old b");
        SafeFile::Error error;
        EXPECT_FALSE(SafeFile::writeAll({{a, "new a"}, {b, "new b"}, {c, "new c"}}, &error, failingAt("rename", failing)));
        EXPECT_EQ(readAll(a), "old a");
        EXPECT_EQ(readAll(b), "old b");
        EXPECT_FALSE(QFile::exists(c));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
}

TEST(SafeFile, StaleTemporaryFilesOfDeadProcessesGo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("FD-630.in4"));
    // The number before .tmp is a process id; this one is far above what Linux hands out, so no
    // such process can be running.
    const QString dead = dir.filePath(QStringLiteral(".FD-630.in4.fd630-999999999.tmp"));
    const QString alive = dir.filePath(QStringLiteral(".FD-630.in4.fd630-1.tmp"));   // init never ends
    put(dead, "torn");
    put(alive, "busy");
    ASSERT_TRUE(SafeFile::write(path, "ok"));
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_TRUE(QFile::exists(alive));
}

unsigned modeOf(const QString& path)
{
    struct stat st {};
    // 01000 lies outside the 0777 mask, so a failed stat can never match an expected mode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

TEST(SafeFile, KeepsTheModeOfTheFileItReplaces)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x"));
    put(path, "a");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    ASSERT_TRUE(SafeFile::write(path, "b"));
    EXPECT_EQ(modeOf(path), 0600u);
}

// Unlike write, writePrivate does not take over the mode of the old file: 0644 becomes 0600.
TEST(SafeFile, APrivateFileIsTheOwnersAloneOldFileOrNot)
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("new.wav"));
    const QString old = dir.filePath(QStringLiteral("old.wav"));
    put(old, "a");
    QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    ASSERT_TRUE(SafeFile::writePrivate(fresh, "b"));
    ASSERT_TRUE(SafeFile::writePrivate(old, "b"));
    EXPECT_EQ(modeOf(fresh), 0600u);
    EXPECT_EQ(modeOf(old), 0600u);
}

TEST(IniValuesFile, SetsItsKeysKeepsTheOthersAndFailsLikeAnyWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("FD-630.view.ini"));
    put(path, "[Other]\nKept=yes\n[Panel]\nZoom=1\n");
    SafeFile::Error error;
    ASSERT_TRUE(IniValuesFile::save(path, {{QStringLiteral("Panel/Zoom"), 3}}, &error)) << error.text().toStdString();
    // Read back through QSettings, which finds Zoom under [Panel] as Panel/Zoom.
    const QSettings ini(path, QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("Panel/Zoom")).toInt(), 3);
    EXPECT_EQ(ini.value(QStringLiteral("Other/Kept")).toString(), QStringLiteral("yes"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // The directory does not exist, so the save must fail with ENOENT and name the requested file,
    // not a temporary one.
    const QString nowhere = dir.filePath(QStringLiteral("missing/FD-630.view.ini"));
    EXPECT_FALSE(IniValuesFile::save(nowhere, {{QStringLiteral("Panel/Zoom"), 2}}, &error));
    EXPECT_EQ(error.path, nowhere);
    EXPECT_EQ(error.errnum, ENOENT);
}

} // namespace
