/*
 * Runs fd-gen-sounds inside an empty temporary working folder, first with --help and with wrong
 * arguments, then with a folder name. The first group must leave the working folder empty, and the
 * last run must create exactly four files in the folder named.
 */
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ToolRunner.h"

TEST(GenSounds, WritesOnlyIntoTheFolderNamed)
{
    if (!toolBuilt(QStringLiteral("fd-gen-sounds")))
        GTEST_SKIP() << "fd-gen-sounds not built";
    QTemporaryDir cwd;
    const ToolRun help = runTool(QStringLiteral("fd-gen-sounds"), {QStringLiteral("--help")}, cwd.path());
    EXPECT_EQ(help.exit, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: fd-gen-sounds FOLDER")));
    for (const QStringList& args : {QStringList{}, QStringList{QStringLiteral("--bogus")},
                                    QStringList{QStringLiteral("a"), QStringLiteral("b")}}) {
        const ToolRun r = runTool(QStringLiteral("fd-gen-sounds"), args, cwd.path());
        EXPECT_EQ(r.exit, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("fd-gen-sounds: "))) << r.err.toStdString();
    }
    // This has to come before the successful run, which creates "out" here. Hidden entries and
    // subfolders are counted too, so a stray file of either kind is noticed.
    EXPECT_TRUE(QDir(cwd.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    const ToolRun r = runTool(QStringLiteral("fd-gen-sounds"), {QStringLiteral("out")}, cwd.path());
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(QDir(cwd.filePath(QStringLiteral("out"))).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("chime.mp3"), QStringLiteral("chime.wav"), QStringLiteral("melody.mid"),
                           QStringLiteral("step.wav")}));
}
