/*
 * Renders a three-stop fare table with fd-data's chart-pdf command and inspects the result from
 * outside: the PDF through the poppler programs pdfinfo and pdftotext, the PNG by its pixels.
 * SetUp writes the table as 12.hy3 before each test, and the chart helper puts the subcommand in
 * front of the arguments. Wrong arguments are checked by exit code alone.
 */
#include <QRegularExpression>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include "Hy3Bytes.h"

#include "ToolRunner.h"

namespace {

// 駅前 (ticket 1), 市役所 (ticket 2, 170 from 1), 中央公園 (ticket 3: -1 from 1, 190 from 2).
QByteArray route()
{
    // The -1 is stored as FF FF and must come out in the chart as a minus sign, which the PDF test
    // looks for.
    return le16(3) + hy3Record("\x89\x77\x91\x4F", 1, {}) + hy3Record("\x8E\x73\x96\xF0\x8F\x8A", 2, {170})
         + hy3Record("\x92\x86\x89\x9B\x8C\xF6\x89\x80", 3, {-1, 190});
}

// Blocks for up to 60 seconds. A program that cannot start yields an empty string, so the caller's
// text checks fail instead of the helper.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class ChartPdfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(toolBuilt(QStringLiteral("fd-data"))) << "build the fd-data tool first";
        // The file name matters: its 12 is what the PDF test expects to read as 12系統.
        QFile f(dir.filePath(QStringLiteral("12.hy3")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(route());
    }
    ToolRun chart(const QStringList& args)
    {
        return runTool(QStringLiteral("fd-data"), QStringList{QStringLiteral("chart-pdf")} + args);
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ChartPdfTest, OnePageWithTheStopNamesAndFaresAsText)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    for (const char* paper : {"A4", "A3"}) {
        // A fixed date makes the printed one predictable: 2026-04-01 must appear as 2026年4月1日.
        // Both paper sizes write to the same path, so the A3 run replaces the A4 file.
        const ToolRun r = chart({dir.filePath(QStringLiteral("12.hy3")), QStringLiteral("-o"), pdf, QStringLiteral("--paper"),
                                 QString::fromLatin1(paper), QStringLiteral("--date"), QStringLiteral("2026-04-01")});
        ASSERT_EQ(r.exit, 0) << qPrintable(r.err);
        const QString info = run(QStringLiteral("pdfinfo"), {pdf});
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << qPrintable(info);
        // pdfinfo puts the name of a paper size it recognises in parentheses, as in (A4).
        EXPECT_TRUE(info.contains(QStringLiteral("(%1)").arg(QString::fromLatin1(paper)))) << qPrintable(info);
        // The final "-" sends the text to standard output, where run collects it.
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        for (const QString& word : {QStringLiteral("12系統"), QStringLiteral("2026年4月1日"), QStringLiteral("駅前"),
                                    QStringLiteral("市役所"), QStringLiteral("中央公園"), QStringLiteral("170"),
                                    QStringLiteral("190"), QStringLiteral("−")})
            EXPECT_TRUE(text.contains(word)) << qPrintable(word) << "\n" << qPrintable(text);
    }
}

TEST_F(ChartPdfTest, PngAndWrongArguments)
{
    const QString png = dir.filePath(QStringLiteral("chart.png"));
    const ToolRun r = chart({dir.filePath(QStringLiteral("12.hy3")), QStringLiteral("-o"), png});
    ASSERT_EQ(r.exit, 0) << qPrintable(r.err);
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 1000);
    // Every second pixel in both directions is sampled, about a quarter of the image, so 500
    // counts samples, not all dark pixels. A blank page would give 0.
    int dark = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            dark += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(dark, 500) << "lines and text are drawn";

    // Exit 2 covers an output ending in .txt, the paper B5, a missing -o and an input that does
    // not exist; asking for help is a success.
    EXPECT_EQ(chart({dir.filePath(QStringLiteral("12.hy3")), QStringLiteral("-o"), dir.filePath(QStringLiteral("c.txt"))}).exit, 2);
    EXPECT_EQ(chart({dir.filePath(QStringLiteral("12.hy3")), QStringLiteral("-o"), png, QStringLiteral("--paper"), QStringLiteral("B5")}).exit, 2);
    EXPECT_EQ(chart({dir.filePath(QStringLiteral("12.hy3"))}).exit, 2);
    EXPECT_EQ(chart({dir.filePath(QStringLiteral("none.hy3")), QStringLiteral("-o"), png}).exit, 2);
    EXPECT_EQ(chart({QStringLiteral("--help")}).exit, 0);
}
