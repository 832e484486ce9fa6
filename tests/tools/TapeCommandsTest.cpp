/*
 * Runs the built fd-data program as a child process and checks its build-tape, dump-tape and
 * check-tape commands from the outside: by exit status, by what lands on the two output streams
 * and by the files left behind. Inputs come from the sample directory or are written to a
 * temporary directory that lives for one test. The readable side is UTF-8 with LF, the built side
 * CP932 with CRLF, and files are compared as raw bytes so that encoding and line ends count too.
 * Where the program was not built, the tests are skipped instead of failing.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ToolRunner.h"
#include "core/Cp932.h"

namespace {

class TapeCommandsTest : public ::testing::Test {
protected:
    // A skip raised in SetUp also keeps the test body from running, so no test tries to start a
    // program that is not there.
    void SetUp() override
    {
        if (!toolBuilt(QStringLiteral("fd-data")))
            GTEST_SKIP() << "fd-data not built";
    }
    // Stores the bytes as given, with no text mode that could change line ends. The file is
    // closed, and so flushed, when f goes out of scope, which is before the returned path reaches
    // the tool.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A file that cannot be opened reads as empty, so an output that was not written shows up as a
    // mismatch with the expected bytes.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    ToolRun fdData(const QStringList& args) { return runTool(QStringLiteral("fd-data"), args); }

    // googletest builds a new fixture for each test, so the names used here cannot clash between
    // tests; the directory goes away with the fixture.
    QTemporaryDir dir;
};

TEST_F(TapeCommandsTest, SampleAnnouncementsRoundTripByteForByte)
{
    const QDir data(QStringLiteral(FD_SOURCE_DIR "/samples/data"));
    const QStringList files = data.entryList({QStringLiteral("*tp.csv")}, QDir::Files);
    // Without a sample the loop would run zero times and the test would pass having checked
    // nothing.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const ToolRun dump = fdData({QStringLiteral("dump-tape"), data.filePath(name)});
        ASSERT_EQ(dump.exit, 0) << dump.err.toStdString();
        // The CRLF line ends of the built file have to come out as bare LF.
        EXPECT_FALSE(dump.out.contains(u'\r'));
        // The dump is the readable source the sample was made from.
        QByteArray source = read(data.filePath(QStringLiteral("src/") + name));
        // CRs are dropped from the stored source first, so a copy of it with CRLF line ends
        // compares equal as well.
        EXPECT_EQ(dump.out.toUtf8(), source.replace("\r", ""));
        const QString text = write(name + QStringLiteral(".txt"), dump.out.toUtf8());
        const QString built = dir.filePath(name);
        const ToolRun build = fdData({QStringLiteral("build-tape"), text, QStringLiteral("-o"), built});
        ASSERT_EQ(build.exit, 0) << build.err.toStdString();
        // The file is built from the dump alone, so equality here shows that the dump lost
        // nothing.
        EXPECT_EQ(read(built), read(data.filePath(name)));
    }
}

// Forms a hand-made file may take; every one survives dump and build unchanged.
TEST_F(TapeCommandsTest, UnusualButValidLinesRoundTripBothWays)
{
    // Covers unquoted text, half-width kana, blanks around fields, empty flags, several look-alike
    // dashes, the flags -1 and 32767 (the largest signed 16-bit value), and a last line without a
    // line end.
    const QString text = QStringLiteral(
        "\"次は、①番乗り場～駅前です。\",1,2\n"
        "ｼﾃｨﾎｰﾙ前 行き,0,0\n"
        "  \"空白の後\" , 1 , 3\n"
        "\"数のない旗\",,\n"
        "\"－ー―‐\",-1,32767\n"
        "\"最後の行、改行なし\",0,1");
    const QString source = write(QStringLiteral("in.txt"), text.toUtf8());
    const QString built = dir.filePath(QStringLiteral("5tp.csv"));
    const ToolRun build = fdData({QStringLiteral("build-tape"), source, QStringLiteral("-o"), built});
    ASSERT_EQ(build.exit, 0) << build.err.toStdString();
    // The expected bytes are worked out apart from the tool: encode, then turn each LF into CRLF.
    // The last line has no LF, so it must not gain a CRLF either.
    QByteArray expected = Cp932::encode(text);
    expected.replace("\n", "\r\n");
    EXPECT_EQ(read(built), expected);
    EXPECT_TRUE(build.err.contains(QStringLiteral("line 4: warning: the step flag \"\" holds no number")))
        << build.err.toStdString();

    // Now the way back: the dump of the built file has to give the text that went in, blanks and
    // missing last line end included.
    const ToolRun dump = fdData({QStringLiteral("dump-tape"), built});
    ASSERT_EQ(dump.exit, 0) << dump.err.toStdString();
    EXPECT_EQ(dump.out, text);
}

TEST_F(TapeCommandsTest, BuildAcceptsCrLfAndAByteOrderMarkAndWarnsOfTrailingBlankLines)
{
    const QString source = write(QStringLiteral("in.txt"), QByteArray("\xEF\xBB\xBF\"a\",0,1\r\n\"b\",1,2\r\n\r\n"));
    const QString built = dir.filePath(QStringLiteral("1tp.csv"));
    const ToolRun build = fdData({QStringLiteral("build-tape"), source, QStringLiteral("-o"), built});
    ASSERT_EQ(build.exit, 0) << build.err.toStdString();
    // The byte order mark is gone, CRLF has not become CR CR LF, and the blank last line is kept
    // although it is warned of.
    EXPECT_EQ(read(built), QByteArray("\"a\",0,1\r\n\"b\",1,2\r\n\r\n"));
    EXPECT_TRUE(build.err.contains(QStringLiteral("line 3: warning: blank lines at the end"))) << build.err.toStdString();
}

struct BadLine {
    const char* name;
    QByteArray content;
    // The line the message has to name; 0 means that no line prefix is expected.
    int line;
    const char* message;
};

// googletest finds this overload through the type's namespace and shows the case's name in a
// failure instead of the raw bytes of the struct.
void PrintTo(const BadLine& b, std::ostream* os)
{
    *os << b.name;
}

class BuildTapeRejects : public TapeCommandsTest, public ::testing::WithParamInterface<BadLine> {};

TEST_P(BuildTapeRejects, NamesTheLineAndWritesNothing)
{
    const BadLine& c = GetParam();
    const QString source = write(QStringLiteral("in.txt"), QByteArray("\"ok\",0,1\n") + c.content);
    // The target exists beforehand, so the test also catches a build that truncates its output
    // before it has checked the whole source.
    const QString target = write(QStringLiteral("1tp.csv"), QByteArray("old bytes"));
    const ToolRun build = fdData({QStringLiteral("build-tape"), source, QStringLiteral("-o"), target});
    EXPECT_EQ(build.exit, 1);
    const QString where = c.line ? QStringLiteral("line %1: ").arg(c.line) : QString();
    EXPECT_TRUE(build.err.contains(where + QString::fromUtf8(c.message))) << build.err.toStdString();
    EXPECT_EQ(read(target), QByteArray("old bytes"));
}

// BlankInside is an error because another line follows the blank one; blank lines at the end only
// bring a warning. In NotUtf8 the first byte after the quote, 0x93, is a UTF-8 continuation byte
// and cannot start a character. The lambda makes each name part of the test's name, so names must
// be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Lines, BuildTapeRejects,
    ::testing::Values(
        BadLine{"TwoFields", "\"a\",1\n", 2, "2 field(s)"},
        BadLine{"UnquotedComma", "次は、駅前,です,1,2\n", 2, "4 fields"},
        BadLine{"MissingQuote", "\"次は駅前,1,2\n", 2, "the text's closing quote is missing"},
        BadLine{"FlagTooLarge", "\"a\",1,40000\n", 2, "a flag does not fit"},
        BadLine{"BlankInside", "\n\"b\",1,2\n", 2, "blank line: "},
        BadLine{"NoShiftJisForm", "\"𠮷野家\",0,0\n", 2, "no Shift_JIS form for \"𠮷\" (U+20BB7)"},
        BadLine{"NotUtf8", "\"\x93\x8c\x8b\x9e\",0,0\n", 2, "not UTF-8"},
        BadLine{"LoneCarriageReturn", "\"a\",0,0\r\"b\",0,0\n", 2, "holds a CR inside the line"}),
    [](const ::testing::TestParamInfo<BadLine>& i) { return std::string(i.param.name); });

TEST_F(TapeCommandsTest, BuildRefusesAnEmptySource)
{
    const QString source = write(QStringLiteral("in.txt"), QByteArray());
    const ToolRun build = fdData({QStringLiteral("build-tape"), source, QStringLiteral("-o"), dir.filePath(QStringLiteral("x"))});
    EXPECT_EQ(build.exit, 1);
    EXPECT_TRUE(build.err.contains(QStringLiteral("no lines"))) << build.err.toStdString();
    // A refused build must not leave even an empty file where there was none.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x"))));
}

TEST_F(TapeCommandsTest, DumpReportsBytesThatDoNotConvertButPrintsTheRest)
{
    // 0x81 is a Shift_JIS lead byte, and the quote 0x22 after it is no valid second byte, so the
    // pair cannot convert. The message shows the byte with its neighbours: 22 81 22.
    const QString file = write(QStringLiteral("1tp.csv"), QByteArray("\"a\",0,1\r\n\"\x81\",1,2\r\n"));
    const ToolRun dump = fdData({QStringLiteral("dump-tape"), file});
    EXPECT_EQ(dump.exit, 1);
    EXPECT_TRUE(dump.err.contains(QStringLiteral("line 2: the bytes 22 81 22")) ) << dump.err.toStdString();
    // The good line is printed in spite of exit status 1, so one bad line does not hide the rest.
    EXPECT_TRUE(dump.out.startsWith(QStringLiteral("\"a\",0,1\n")));
}

TEST_F(TapeCommandsTest, CheckSaysWhyTheSimulatorWouldDisableAnnouncements)
{
    // An unquoted comma: one field too many, so the file yields more entries than lines.
    const QString bad = write(QStringLiteral("2tp.csv"),
                              Cp932::encode(QStringLiteral("\"ようこそ\",0,1\r\n次は,駅前です,1,2\r\n\"終点\",0,3\r\n")));
    const ToolRun r = fdData({QStringLiteral("check-tape"), bad});
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("disables announcements: it holds more announcements than lines")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("line 2: 4 fields"))) << r.err.toStdString();

    const ToolRun missing = fdData({QStringLiteral("check-tape"), dir.filePath(QStringLiteral("9tp.csv"))});
    EXPECT_EQ(missing.exit, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("no such file")));

    const QString utf8 = write(QStringLiteral("3tp.csv"), QStringLiteral("\"次は、駅前です。\",1,2\r\n").toUtf8());
    const ToolRun wrongCode = fdData({QStringLiteral("check-tape"), utf8});
    // Only the hint about the encoding is checked here, not the exit status.
    EXPECT_TRUE(wrongCode.err.contains(QStringLiteral("looks like UTF-8"))) << wrongCode.err.toStdString();
}

TEST_F(TapeCommandsTest, CheckPrintsWhatEachAnnouncementReadsAs)
{
    const QString file = write(QStringLiteral("1tp.csv"),
                               Cp932::encode(QStringLiteral("\"ようこそ、駅前へ\",0,1\r\n\"次は\" 余り,1,7\r\n")));
    const ToolRun r = fdData({QStringLiteral("check-tape"), file});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("2 announcements; the simulator loads them")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("1: \"ようこそ、駅前へ\", step 0 (no step), sound 1 (before-announcement sound "
                                              "txtSelectSound(4))")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("2: \"次は\", step 1 (the fare display steps), sound 7 (no sound)")))
        << r.out.toStdString();
}

TEST_F(TapeCommandsTest, UsageErrorsExitTwo)
{
    // In turn: no input file, build-tape without -o, and an option that does not exist.
    for (const QStringList& args : {QStringList{QStringLiteral("dump-tape")},
                                    QStringList{QStringLiteral("build-tape"), QStringLiteral("a.txt")},
                                    QStringList{QStringLiteral("check-tape"), QStringLiteral("--bogus"), QStringLiteral("x")}}) {
        const ToolRun r = fdData(args);
        // Status 2 sets a wrong command line apart from status 1, which the tests above expect for
        // bad content.
        EXPECT_EQ(r.exit, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("fd-data "))) << r.err.toStdString();
    }
    EXPECT_EQ(fdData({QStringLiteral("build-tape"), QStringLiteral("--help")}).exit, 0);
}

} // namespace
