/*
 * Runs the fd-data check command three times on one copied fare file: with no positions file, with
 * a good one, and with one spoiled in two places. The first two runs must exit 0, and the last
 * must exit 1 and name both problems on its error output.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ToolRunner.h"
#include "core/SafeFile.h"

// fd-data check reads the route's stop positions beside its fare file.
TEST(CheckPositions, ProblemsOfThePositionsFileAreReported)
{
    if (!toolBuilt(QStringLiteral("fd-data")))
        GTEST_SKIP() << "fd-data is not built";
    QTemporaryDir dir;
    const QString fare = dir.filePath(QStringLiteral("1.hy3"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(FD_SOURCE_DIR "/samples/data/1.hy3"), fare));
    const ToolRun clean = runTool(QStringLiteral("fd-data"), {QStringLiteral("check"), fare});
    EXPECT_EQ(clean.exit, 0) << clean.err.toStdString();

    QByteArray csv = "stop,lat,lon\n";
    for (int k = 1; k <= 12; ++k)
        csv += QByteArray::number(k) + ",35." + QByteArray::number(680 + k) + ",139.767\n";
    ASSERT_TRUE(SafeFile::write(dir.filePath(QStringLiteral("1pos.csv")), csv));
    const ToolRun good = runTool(QStringLiteral("fd-data"), {QStringLiteral("check"), fare});
    EXPECT_EQ(good.exit, 0) << good.err.toStdString();

    csv.replace("3,35.683,139.767\n", "3,,\n");
    // Stop 11 stays at latitude 35.691, so moving stop 12 to 36.5 opens a gap of about 0.81
    // degrees, roughly 90 km. The good file's steps of 0.001 degrees are only about 110 m.
    csv.replace("12,35.692,139.767\n", "12,36.5,139.767\n");
    ASSERT_TRUE(SafeFile::write(dir.filePath(QStringLiteral("1pos.csv")), csv));
    const ToolRun bad = runTool(QStringLiteral("fd-data"), {QStringLiteral("check"), fare});
    EXPECT_EQ(bad.exit, 1);
    const QString pos = dir.filePath(QStringLiteral("1pos.csv"));
    EXPECT_TRUE(bad.err.contains(pos + QStringLiteral(": stop 3 (")));
    EXPECT_TRUE(bad.err.contains(QStringLiteral(") has no position\n"))) << bad.err.toStdString();
    EXPECT_TRUE(bad.err.contains(QStringLiteral("km apart (more than 50 km)\n"))) << bad.err.toStdString();
}
