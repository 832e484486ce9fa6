// Where the settings live and where the program's shared files are found.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/SettingsLocation.h"

namespace {

// Creates the file with its missing parent folders, or replaces its content. A failed open is
// reported as a test failure but ends only this helper, not the calling test.
void touch(const QString& path, const QByteArray& bytes = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Covers the choice itself with made-up facts, so no disk is touched. The rows pin down that the
// file goes beside the executable only if that place is writable and the program is a build tree
// or a portable copy; being writable alone is not enough.
TEST(SettingsLocation, BuildTreeOrPortableBesideTheExecutableElseTheConfigurationFolder)
{
    struct Row {
        const char* name;
        bool buildTree, portable, besideWritable;
        const char* xdg;
        const char* expected;
    } rows[] = {
        {"build tree", true, false, true, "", "/p/FD-630.in4"},
        {"portable copy", false, true, true, "", "/p/FD-630.in4"},
        // An installed program whose folder happens to be writable (--prefix ~/.local).
        {"installed, writable folder", false, false, true, "", "/home/u/.config/FD-630/FD-630.in4"},
        {"installed", false, false, false, "", "/home/u/.config/FD-630/FD-630.in4"},
        {"build tree not writable", true, false, false, "", "/home/u/.config/FD-630/FD-630.in4"},
        {"XDG_CONFIG_HOME", false, false, false, "/x/cfg/", "/x/cfg/FD-630/FD-630.in4"},
        // A relative one is invalid and ignored, as the base directory rules say.
        {"relative XDG_CONFIG_HOME", false, false, false, "rel/cfg", "/home/u/.config/FD-630/FD-630.in4"},
    };
    // The folder, model and home are the same for all rows, so the result depends on the row's
    // flags and XDG value alone. With "/x/cfg/" the model's folder follows without a doubled
    // slash: "/x/cfg/FD-630/FD-630.in4".
    for (const Row& r : rows) {
        SettingsLocation::Facts f;
        f.programFolder = QStringLiteral("/p");
        f.modelName = QStringLiteral("FD-630");
        f.buildTree = r.buildTree;
        f.portable = r.portable;
        f.besideWritable = r.besideWritable;
        f.xdgConfigHome = QString::fromUtf8(r.xdg);
        f.home = QStringLiteral("/home/u");
        EXPECT_EQ(SettingsLocation::choose(f), QString::fromUtf8(r.expected)) << r.name;
    }
}

// The markers are added one at a time, with the facts read again after each, so each is tied to
// the file that causes it.
TEST(SettingsLocation, TheFactsComeFromTheFilesBesideTheExecutable)
{
    QTemporaryDir dir;
    const QString model = QStringLiteral("FD-630");
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    EXPECT_FALSE(SettingsLocation::facts(bin, model).buildTree);
    EXPECT_FALSE(SettingsLocation::facts(bin, model).portable);
    // An empty file is enough: its presence marks the copy as portable, not its content.
    touch(bin + QStringLiteral("/FD-630.portable"));
    EXPECT_TRUE(SettingsLocation::facts(bin, model).portable);
    // The tools sit one folder below the cache.
    touch(dir.filePath(QStringLiteral("CMakeCache.txt")), "# cache\nCMAKE_HOME_DIRECTORY:INTERNAL=/src/fd\n");
    EXPECT_TRUE(SettingsLocation::facts(bin, model).buildTree);
    // The source folder is the text after "=" in the cache's home directory line. It is found both
    // from the folder below the cache and from the cache's own folder.
    EXPECT_EQ(SettingsLocation::sourceFolder(bin), QStringLiteral("/src/fd"));
    EXPECT_EQ(SettingsLocation::sourceFolder(dir.path()), QStringLiteral("/src/fd"));
}

// Both conditions are tried separately: a missing folder first, then an existing folder in which
// the file's name is taken.
TEST(SettingsLocation, BesideIsWritableOnlyWhenFolderAndFileAre)
{
    QTemporaryDir dir;
    const QString model = QStringLiteral("FD-630");
    EXPECT_TRUE(SettingsLocation::canWriteBeside(dir.path(), model));
    EXPECT_FALSE(SettingsLocation::canWriteBeside(dir.filePath(QStringLiteral("missing")), model));
    // A folder in the settings file's place cannot be written as a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("FD-630.in4")));
    EXPECT_FALSE(SettingsLocation::canWriteBeside(dir.path(), model));
}

// Goes from nothing to an installation to a build tree, in one folder. Each step adds files and
// leaves the earlier ones, which is what shows the precedence.
TEST(SettingsLocation, SamplesAndGuideOfAnInstallationOrOfTheCheckout)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("prefix"));
    const QString bin = prefix + QStringLiteral("/bin");
    QDir().mkpath(bin);
    // With no files in either place the answer is an empty string, not a path that does not exist.
    EXPECT_EQ(SettingsLocation::sampleSettings(bin), QString());
    EXPECT_EQ(SettingsLocation::guide(bin), QString());
    touch(prefix + QStringLiteral("/share/FD-630/samples/settings/FD-630.in4"));
    touch(prefix + QStringLiteral("/share/FD-630/docs/README.md"));
    // The shared files are found relative to the executable: from prefix/bin up one folder, then
    // down into share/FD-630.
    EXPECT_EQ(SettingsLocation::sampleSettings(bin), prefix + QStringLiteral("/share/FD-630/samples/settings/FD-630.in4"));
    EXPECT_EQ(SettingsLocation::guide(bin), prefix + QStringLiteral("/share/FD-630/docs/README.md"));

    // A build tree takes its own checkout's, even beside an installation.
    const QString checkout = dir.filePath(QStringLiteral("src"));
    touch(checkout + QStringLiteral("/samples/settings/FD-630.in4"));
    touch(checkout + QStringLiteral("/docs/README.md"));
    // Here the cache lies in the executable's own folder and names the checkout as its source. The
    // installed files are still present, so the answers below can change only because the build
    // tree comes first.
    touch(bin + QStringLiteral("/CMakeCache.txt"), "CMAKE_HOME_DIRECTORY:INTERNAL=" + checkout.toLocal8Bit() + '\n');
    EXPECT_EQ(SettingsLocation::sampleSettings(bin), checkout + QStringLiteral("/samples/settings/FD-630.in4"));
    EXPECT_EQ(SettingsLocation::guide(bin), checkout + QStringLiteral("/docs/README.md"));
}
