/*
 * Runs fd-snapshot on the sample data and judges the PNG files it writes by their pixels. The
 * fixture takes the positions of the digits and the stop name from a Form1 built in the test, runs
 * the tool, and counts pixels near given colours in those areas. The tests cover fares, the
 * late-night option, scrolling, scaling, a settings file, and the console and ticket pictures. The
 * last two check exit statuses and messages, and run the tool directly because the fixture's
 * snapshot helper expects status 0.
 */
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ToolRunner.h"
#include "controls/digit/M_Degit.h"
#include "controls/stopname/ChimeiCtl_B.h"
#include "panel/Form1.h"
#include "settings/IniFile.h"
#include "settings/IniSnapshot.h"

namespace {

const QString kSamples = QStringLiteral(FD_SOURCE_DIR "/samples/data");
const QString kPlugin = QStringLiteral(FD_SOURCE_DIR "/samples/plugins/hikarino-basic.4SP");

// Compares red, green and blue separately, and all three must lie within the tolerance, ends
// included. With the default 40, a red of 0xF8 (248) is matched by 208 to 255. Alpha is ignored.
bool near(QRgb a, const QColor& b, int tolerance = 40)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance
        && std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// QRect's bottom and right are the last row and column inside the rectangle, hence the <= in both
// loops. The area has to lie within the image.
int countNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 40)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(image.pixel(x, y), colour, tolerance))
                ++n;
    return n;
}

class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(toolBuilt(QStringLiteral("fd-snapshot"))) << "build the fd-snapshot tool first";
        // Where the panel places its controls.
        Form1 layout;
        // Digits are numbered 1 to 6 as in Form1, so element 0 of digitArea is unused. Taking the
        // geometry from the form keeps these tests in step with its layout.
        for (int i = 1; i <= 6; ++i)
            digitArea[std::size_t(i)] = layout.Degit[std::size_t(i)]->geometry();
        // Two pixels are taken off each side so that the edge of the control is not counted as
        // part of the name.
        nameArea = layout.ChimeiCtl->geometry().adjusted(2, 2, -2, -2);
    }

    // Runs fd-snapshot on the samples; the panel picture, or null on failure.
    QImage snapshot(QStringList args, ToolRun* run = nullptr)
    {
        // A new name for each call, panel1.png, panel2.png and so on, so that a failed run cannot
        // load the picture of an earlier one.
        const QString png = dir.filePath(QStringLiteral("panel%1.png").arg(++count));
        args << QStringLiteral("--data") << kSamples << QStringLiteral("-o") << png;
        const ToolRun r = runTool(QStringLiteral("fd-snapshot"), args);
        // Filled in before the status is checked, so the caller has the tool's messages even when
        // the run failed.
        if (run)
            *run = r;
        EXPECT_EQ(r.exit, 0) << qPrintable(args.join(u' ')) << "\n" << qPrintable(r.err);
        return QImage(png);
    }

    // The digits whose segments are lit in the default lit colour.
    std::vector<int> litDigits(const QImage& panel, const QColor& lit = QColor(0xF8, 0xD2, 0x72))
    {
        std::vector<int> on;
        // More than 20 matching pixels are required, so a few stray pixels of a similar colour do
        // not count as a lit digit.
        for (int i = 1; i <= 6; ++i)
            if (countNear(panel, digitArea[std::size_t(i)], lit) > 20)
                on.push_back(i);
        return on;
    }

    // Pixels of the stop-name window that are neither its grey background nor black.
    int nameDots(const QImage& panel)
    {
        int n = 0;
        for (int y = nameArea.top(); y <= nameArea.bottom(); ++y)
            for (int x = nameArea.left(); x <= nameArea.right(); ++x) {
                const QRgb p = panel.pixel(x, y);
                // Counts what is left after the two known colours, so the test need not know the
                // colour of the lettering. The narrower tolerance of 24 keeps darker or lighter
                // shades from being taken for background.
                if (!near(p, QColor(0x80, 0x80, 0x80), 24) && !near(p, Qt::black, 24))
                    ++n;
            }
        return n;
    }

    QTemporaryDir dir;
    int count = 0;
    std::array<QRect, 7> digitArea;
    QRect nameArea;
};

} // namespace

TEST_F(SnapshotTest, FareDigitsLightWhereTheStopHasFares)
{
    // Route 1: stop 2 has one fare (column 1), stop 7 six (column 4 the -1 marker);
    // route 12 from section 3 leaves the columns left of it blank.
    struct Row { QStringList args; std::vector<int> lit; } rows[] = {
        {{QStringLiteral("--route"), QStringLiteral("1"), QStringLiteral("--stop"), QStringLiteral("2")}, {1}},
        {{QStringLiteral("--route"), QStringLiteral("1"), QStringLiteral("--stop"), QStringLiteral("7")}, {1, 2, 3, 4, 5, 6}},
        {{QStringLiteral("--route"), QStringLiteral("1"), QStringLiteral("--section"), QStringLiteral("3"),
          QStringLiteral("--stop"), QStringLiteral("7")}, {3, 4, 5, 6}},
        {{QStringLiteral("--route"), QStringLiteral("00012"), QStringLiteral("--section"), QStringLiteral("3"),
          QStringLiteral("--stop"), QStringLiteral("5")}, {3, 4}},
        {{QStringLiteral("--route"), QStringLiteral("1")}, {}},
    };
    for (const Row& row : rows) {
        const QImage panel = snapshot(row.args);
        // Checked before the pixels are read: a null or smaller picture would put the digit areas
        // outside the image. The last row gives no --stop and expects all digits dark.
        ASSERT_EQ(panel.size(), QSize(Form1::kWidth, Form1::kHeight));
        EXPECT_EQ(litDigits(panel), row.lit) << qPrintable(row.args.join(u' '));
    }
}

TEST_F(SnapshotTest, LateNightChangesTheLitSegments)
{
    const QStringList args = {QStringLiteral("--route"), QStringLiteral("1"), QStringLiteral("--stop"), QStringLiteral("2")};
    const QImage day = snapshot(args);
    const QImage night = snapshot(args + QStringList{QStringLiteral("--late-night")});
    const QRect first = digitArea[1];
    // The fare changes from 160 to 320, so the first digit's picture must differ while it remains
    // the only one lit. The second digit's area must be the same in both pictures, which confines
    // the change to the fare shown.
    EXPECT_NE(day.copy(first), night.copy(first));   // 160 and 320
    EXPECT_EQ(litDigits(night), std::vector<int>{1});
    EXPECT_EQ(day.copy(digitArea[2]), night.copy(digitArea[2]));
}

TEST_F(SnapshotTest, ALongNameIsBlankInItsStartPauseAndShowsOnceItMoves)
{
    const QStringList stop = {QStringLiteral("--route"), QStringLiteral("2"), QStringLiteral("--stop"), QStringLiteral("2")};
    ToolRun run;
    // Without --scroll-ms the picture is taken at the start of the scroll, when the name window is
    // still empty. The tool has to mention the option, so that the user can tell why no name
    // appears.
    const QImage atStart = snapshot(stop, &run);
    EXPECT_EQ(nameDots(atStart), 0);
    EXPECT_TRUE(run.err.contains(QStringLiteral("--scroll-ms"))) << qPrintable(run.err);
    const QImage later = snapshot(stop + QStringList{QStringLiteral("--scroll-ms"), QStringLiteral("4000")});
    EXPECT_GT(nameDots(later), 50);
    // A short name stands still from the start.
    EXPECT_GT(nameDots(snapshot({QStringLiteral("--route"), QStringLiteral("1")})), 50);
}

TEST_F(SnapshotTest, ScaleMakesSharpBlocks)
{
    const QStringList args = {QStringLiteral("--route"), QStringLiteral("1"), QStringLiteral("--stop"), QStringLiteral("7")};
    const QImage one = snapshot(args);
    const QImage three = snapshot(args + QStringList{QStringLiteral("--scale"), QStringLiteral("3")});
    ASSERT_EQ(three.size(), one.size() * 3);
    // Each pixel must become a 3 by 3 block of one colour. Two opposite corners of the block are
    // compared: for pixel (5, 7) these are (15, 23) and (17, 21). Smoothed scaling would blend the
    // corners at colour edges. The steps of 7 and 5 only sample the picture to save time.
    for (int y = 0; y < one.height(); y += 7)
        for (int x = 0; x < one.width(); x += 5)
            for (int d : {0, 2})
                ASSERT_EQ(three.pixel(3 * x + d, 3 * y + (2 - d)), one.pixel(x, y)) << x << "," << y;
}

TEST_F(SnapshotTest, TheSettingsFileShapesThePictureAndStaysUntouched)
{
    IniSnapshot s;
    // The colour is stored with red in the lowest byte, so 0x0000FF is red and matches
    // QColor(0xFF, 0, 0) below.
    s.options.digits.Command8[2] = 0x0000FF;   // lit segments red
    const QByteArray bytes = IniFile::encode(s);
    const QString path = dir.filePath(QStringLiteral("mine.in4"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QImage panel = snapshot({QStringLiteral("--route"), QStringLiteral("1"), QStringLiteral("--stop"),
                                   QStringLiteral("3"), QStringLiteral("--settings"), path});
    EXPECT_EQ(litDigits(panel, QColor(0xFF, 0, 0)), (std::vector<int>{1, 2}));
    // The default lit colour has a green value of 0xD2 (210) where red has 0, far beyond the
    // tolerance of 40. The two counts therefore cannot pick up the same pixels, and an empty
    // result shows that the setting replaced the default.
    EXPECT_TRUE(litDigits(panel).empty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A byte-for-byte comparison with what was written, so even saving the same settings in a
    // different form would be noticed.
    EXPECT_EQ(f.readAll(), bytes);
}

TEST_F(SnapshotTest, ConsoleAndTicketPreview)
{
    const QString console = dir.filePath(QStringLiteral("console.png"));
    const QString preview = dir.filePath(QStringLiteral("preview.png"));
    // The returned panel picture is not needed; the call still checks for status 0, and the two
    // extra pictures are read from their own files.
    snapshot({QStringLiteral("--route"), QStringLiteral("1"), QStringLiteral("--stop"), QStringLiteral("5"),
              QStringLiteral("--plugin"), kPlugin, QStringLiteral("--console"), console, QStringLiteral("--preview"),
              preview});
    const QImage c(console);
    const QImage p(preview);
    // The plug-in opens the console's preview area.
    EXPECT_EQ(c.height(), 173);
    EXPECT_GT(c.width(), 353);
    // Fatal because the ticket's pixels are read next. A missing console picture needs no such
    // check, since a null image has height 0 and fails the comparison with 173.
    ASSERT_FALSE(p.isNull());
    EXPECT_EQ(p.size(), QSize(220, 93));
    EXPECT_GT(countNear(p, p.rect(), Qt::black, 60), 200) << "the ticket is printed";
}

TEST_F(SnapshotTest, ExitStatusAndReasons)
{
    const QString out = dir.filePath(QStringLiteral("x.png"));
    const QString data = kSamples;
    const QString shortSettings = dir.filePath(QStringLiteral("short.in4"));
    {
        QFile f(shortSettings);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The first 100 bytes of a valid file. Such a short file is accepted with a note and
        // status 0, unlike the damaged one below, which ends in status 1.
        f.write(IniFile::encode(IniSnapshot{}).left(100));
    }
    // The first text claims 255 bytes of a 40-byte file.
    const QString badSettings = dir.filePath(QStringLiteral("bad.in4"));
    {
        QFile f(badSettings);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length 2 is passed because the literal holds a zero byte, where the one-argument
        // constructor would stop. With the 38 zero bytes that makes 40 in all.
        f.write(QByteArray("\xFF\x00", 2) + QByteArray(38, '\0'));
    }
    // Status 1 is for requests the data cannot meet, such as stop 13 of 12, and 2 for wrong
    // options or files that cannot be found or written. The order matters: the --plugin row
    // expects x.png not to exist, yet that is also the output path, so the row that succeeds in
    // writing it must come later.
    struct Row { QStringList args; int exit; const char* inErr; } rows[] = {
        {{QStringLiteral("--help")}, 0, ""},
        {{QStringLiteral("--route"), QStringLiteral("9"), QStringLiteral("--data"), data, QStringLiteral("-o"), out}, 1,
         "指定した系統のデータがありません"},
        {{QStringLiteral("--route"), QStringLiteral("1"), QStringLiteral("--section"), QStringLiteral("12"),
          QStringLiteral("--data"), data, QStringLiteral("-o"), out}, 1, "指定した区間はデータの数よりも多いです"},
        {{QStringLiteral("--route"), QStringLiteral("1"), QStringLiteral("--stop"), QStringLiteral("13"),
          QStringLiteral("--data"), data, QStringLiteral("-o"), out}, 1, "12 stops"},
        {{QStringLiteral("--route"), QStringLiteral("1"), QStringLiteral("--data"), data, QStringLiteral("--plugin"),
          dir.filePath(QStringLiteral("x.png")), QStringLiteral("-o"), out}, 2, "no such file"},
        {{QStringLiteral("--route"), QStringLiteral("1"), QStringLiteral("--data"), data, QStringLiteral("--preview"),
          out, QStringLiteral("-o"), out}, 2, "--plugin"},
        {{QStringLiteral("--route"), QStringLiteral("123456"), QStringLiteral("-o"), out}, 2, "1 to 5 digits"},
        {{QStringLiteral("--route"), QStringLiteral("1")}, 2, "-o FILE.png, --console or --preview"},
        {{QStringLiteral("-o"), out}, 2, "--route"},
        {{QStringLiteral("--route"), QStringLiteral("1"), QStringLiteral("--backlight"), QStringLiteral("on3"),
          QStringLiteral("-o"), out}, 2, "off, on1 or on2"},
        {{QStringLiteral("--route"), QStringLiteral("1"), QStringLiteral("--scale"), QStringLiteral("0"),
          QStringLiteral("-o"), out}, 2, "--scale"},
        {{QStringLiteral("--route"), QStringLiteral("1"), QStringLiteral("--data"), data, QStringLiteral("-o"),
          dir.filePath(QStringLiteral("no/such/folder/x.png"))}, 2, "cannot write"},
        {{QStringLiteral("--route"), QStringLiteral("1"), QStringLiteral("--data"), data, QStringLiteral("--settings"),
          shortSettings, QStringLiteral("-o"), out}, 0, "note: "},
        {{QStringLiteral("--route"), QStringLiteral("1"), QStringLiteral("--data"), data, QStringLiteral("--settings"),
          badSettings, QStringLiteral("-o"), out}, 1, "cannot read this settings file"},
    };
    for (const Row& row : rows) {
        const ToolRun r = runTool(QStringLiteral("fd-snapshot"), row.args);
        EXPECT_EQ(r.exit, row.exit) << qPrintable(row.args.join(u' ')) << "\n" << qPrintable(r.err);
        // The table holds Japanese messages, so the expected text is decoded as UTF-8, not
        // Latin-1.
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(row.inErr))) << qPrintable(r.err);
    }
}

TEST_F(SnapshotTest, AMessageTheSimulatorShowsIsReportedNotWaitedFor)
{
    // A user panel picture for backlight OFF that is not a picture: the console
    // says so in a message box when it applies the backlight at start-up.
    const QString notAPicture = dir.filePath(QStringLiteral("panel.bmp"));
    {
        QFile f(notAPicture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    IniSnapshot s;
    // In both pairs, 0 with 1 and 7 with 6, the second entry is the one set to -1. Together with
    // the file name below, this makes start-up load the text file as a picture.
    s.options.panel.Option3[0] = 0;
    s.options.panel.Option3[1] = -1;
    s.options.panel.Option3[7] = 0;
    s.options.panel.Option3[6] = -1;
    s.options.panel.txtSelectPanel[0] = notAPicture;
    const QString settings = dir.filePath(QStringLiteral("FD-630.in4"));
    {
        QFile f(settings);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(IniFile::encode(s));
    }
    const ToolRun r = runTool(QStringLiteral("fd-snapshot"),
                              {QStringLiteral("--settings"), settings, QStringLiteral("--data"), kSamples,
                               QStringLiteral("--route"), QStringLiteral("1"), QStringLiteral("-o"),
                               dir.filePath(QStringLiteral("x.png"))});
    // With nobody there to close a message box, a tool that waited for it would never finish. It
    // must exit 1 instead and pass the message on, recognised here by the number 481 in it.
    EXPECT_EQ(r.exit, 1) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains(QStringLiteral("481"))) << qPrintable(r.err);
}
