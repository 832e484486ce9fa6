/*
 * Checks that fd-data's dump-settings and build-settings are inverses on the tracked settings
 * files, and that build-settings refuses a damaged listing. Both tests start from a real dump: the
 * first builds it back unchanged and compares bytes, the second spoils one line at a time and
 * looks for the matching message. Listings and results live in the fixture's temporary folder, so
 * the tracked files are only read.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ToolRunner.h"

namespace {

class BuildSettingsTest : public ::testing::Test {
protected:
    // Without the tool the tests are skipped, not failed.
    void SetUp() override
    {
        if (!toolBuilt(QStringLiteral("fd-data")))
            GTEST_SKIP() << "fd-data not built";
    }
    // The file closes when f goes out of scope, so the bytes are on disk before the returned path
    // reaches the tool.
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    ToolRun fdData(const QStringList& args) { return runTool(QStringLiteral("fd-data"), args); }

    QTemporaryDir dir;
};

// The tracked settings files are built from their listings; a listing builds the same bytes.
TEST_F(BuildSettingsTest, ListingsOfTheTrackedFilesBuildTheSameBytes)
{
    // Two ways lead to the same bytes for each file: a fresh dump built back, then the .txt
    // listing kept beside the .in4. The second build reuses the output path, so its exit code is
    // asserted before the bytes are compared; otherwise the first build's result could pass for
    // it.
    for (const char* file : {"docs/examples/FD-630.in4", "samples/settings/FD-630.in4"}) {
        SCOPED_TRACE(file);
        const QString in4 = QStringLiteral(FD_SOURCE_DIR "/") + QLatin1String(file);
        const ToolRun dump = fdData({QStringLiteral("dump-settings"), in4});
        ASSERT_EQ(dump.exit, 0) << dump.err.toStdString();
        const QString listing = write(QStringLiteral("listing.txt"), dump.out.toUtf8());
        const QString built = dir.filePath(QStringLiteral("built.in4"));
        const ToolRun build = fdData({QStringLiteral("build-settings"), listing, QStringLiteral("-o"), built});
        ASSERT_EQ(build.exit, 0) << build.err.toStdString();
        EXPECT_EQ(read(built), read(in4));
        QString source = in4;
        source.replace(QStringLiteral(".in4"), QStringLiteral(".txt"));
        ASSERT_EQ(fdData({QStringLiteral("build-settings"), source, QStringLiteral("-o"), built}).exit, 0);
        EXPECT_EQ(read(built), read(in4)) << "regenerate with samples/settings/generate";
    }
}

TEST_F(BuildSettingsTest, AWrongLineIsNamedAndNothingIsWritten)
{
    const ToolRun dump = fdData({QStringLiteral("dump-settings"), QStringLiteral(FD_SOURCE_DIR "/docs/examples/FD-630.in4")});
    ASSERT_EQ(dump.exit, 0);
    const QStringList lines = dump.out.split(u'\n');
    // The cases below address lines by number, so these checks stop the test if the dump's field
    // order ever changes.
    ASSERT_TRUE(lines[0].startsWith(QStringLiteral("frmOption.Text2(0) = ")));
    ASSERT_TRUE(lines[2].startsWith(QStringLiteral("frmOption.Check1 = ")));
    const struct {
        const char* name;
        int line;
        QString replacement;   // for line `line` (1-based); empty: the line removed
        const char* message;
    } cases[] = {
        {"UnknownName", 3, QStringLiteral("frmOption.Check99 = 1"), "line 3: no settings field is called 'frmOption.Check99'"},
        {"NotANumber", 3, QStringLiteral("frmOption.Check1 = yes"), "line 3: 'frmOption.Check1' needs a whole number"},
        {"TooLarge", 3, QStringLiteral("frmOption.Check1 = 40000"), "needs a whole number that fits 2 bytes"},
        {"Unquoted", 1, QStringLiteral("frmOption.Text2(0) = /home"), "line 1: 'frmOption.Text2(0)' is a text"},
        {"OpenQuote", 1, QStringLiteral("frmOption.Text2(0) = \"/home"), "line 1: the closing quote is missing"},
        {"NoShiftJis", 1, QStringLiteral("frmOption.Text2(0) = \"/home/𠮷\""), "characters Shift_JIS cannot hold"},
        {"Twice", 2, lines[0], "line 2: 'frmOption.Text2(0)' is given twice"},
        {"Missing", 3, QString(), "the field 'frmOption.Check1' is missing"},
    };
    const QString target = dir.filePath(QStringLiteral("out.in4"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one case's damage out of the next.
        QStringList edited = lines;
        if (c.replacement.isEmpty())
            edited.removeAt(c.line - 1);
        else
            edited[c.line - 1] = c.replacement;
        const QString listing = write(QStringLiteral("listing.txt"), edited.join(u'\n').toUtf8());
        const ToolRun r = fdData({QStringLiteral("build-settings"), listing, QStringLiteral("-o"), target});
        EXPECT_EQ(r.exit, 1);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        // The target is shared by the cases and never created beforehand, so a file here means a
        // refused listing still produced output.
        EXPECT_FALSE(QFile::exists(target));
    }
}

} // namespace
