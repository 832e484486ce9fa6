/*
 * Drives fd-data's build-chart command on small CSV fare tables and checks its exit code, its
 * messages and the bytes left on disk. The expected file is assembled here by le16 and record, so
 * the tool's output is compared with bytes it had no part in making. A bad table must exit with 1,
 * bad arguments with 2.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include "ToolRunner.h"

namespace {

// Low byte first on any host: 170 gives AA 00. The cast keeps the low 16 bits, so -1 would give FF
// FF.
QByteArray le16(int v)
{
    char b[2];
    qToLittleEndian<std::uint16_t>(std::uint16_t(v), b);
    return QByteArray(b, 2);
}

// Fare k comes from index k - 1, and columns past the list hold 0, so a record takes 304 bytes
// plus the name.
QByteArray record(const QByteArray& name, int seiri, const QList<int>& fares)
{
    QByteArray r = le16(int(name.size())) + name + le16(seiri);
    for (int k = 1; k <= 150; ++k)
        r += le16(k <= fares.size() ? fares.at(k - 1) : 0);
    return r;
}

class BuildChartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(toolBuilt(QStringLiteral("fd-data"))) << "build the fd-data tool first";
    }

    QString write(const QByteArray& bytes, const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    ToolRun build(const QStringList& args) { return runTool(QStringLiteral("fd-data"), QStringList{QStringLiteral("build-chart")} + args); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(BuildChartTest, WritesTheExactBytes)
{
    const QString chart = write("駅前\r\nｼﾃｨﾎｰﾙ前,170\r\n中央公園,190,170\r\n", QStringLiteral("c.csv"));
    const QString out = dir.filePath(QStringLiteral("12.hy3"));
    const ToolRun r = build({chart, QStringLiteral("-o"), out});
    ASSERT_EQ(r.exit, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.isEmpty()) << qPrintable(r.err);
    // The leading 3 counts the records. Tickets follow line order, and names turn from UTF-8 into
    // code page 932, where the six half-width kana take one byte each: the second name has 8
    // bytes.
    const QByteArray expected = le16(3) + record("\x89\x77\x91\x4F", 1, {})
                              + record("\xBC\xC3\xA8\xCE\xB0\xD9\x91\x4F", 2, {170})
                              + record("\x92\x86\x89\x9B\x8C\xF6\x89\x80", 3, {190, 170});
    EXPECT_EQ(read(out), expected);
}

TEST_F(BuildChartTest, AWrongLineWritesNothing)
{
    const QString out = dir.filePath(QStringLiteral("1.hy3"));
    write("old", QStringLiteral("1.hy3"));
    // C is the third stop but gives one fare for the two stops before it.
    const ToolRun r = build({write("A\nB,100\nC,100\n", QStringLiteral("bad.csv")), QStringLiteral("--output"), out});
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("fd-data build-chart: "))) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains(QStringLiteral("line 3"))) << qPrintable(r.err);
    EXPECT_EQ(read(out), QByteArray("old"));
}

TEST_F(BuildChartTest, UsageErrors)
{
    const QString chart = write("A\n", QStringLiteral("a.csv"));
    const QStringList cases[] = {
        {},
        {chart},
        {chart, chart, QStringLiteral("-o"), dir.filePath(QStringLiteral("x.hy3"))},
        {chart, QStringLiteral("-o"), chart},
        {QStringLiteral("--bogus"), chart, QStringLiteral("-o"), dir.filePath(QStringLiteral("x.hy3"))},
    };
    for (const QStringList& args : cases)
        EXPECT_EQ(build(args).exit, 2) << qPrintable(args.join(u' '));
    // The fourth case names the chart as its own output, so its bytes must be unchanged.
    EXPECT_EQ(read(chart), QByteArray("A\n"));

    const ToolRun help = build({QStringLiteral("--help")});
    EXPECT_EQ(help.exit, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("build-chart CHART.csv -o FILE.hy3")));
}
