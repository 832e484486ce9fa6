// Announcement data files read by the list-input rules.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include "core/Cp932.h"
#include "sound/TapeCsvReader.h"

using namespace Qt::StringLiterals;

namespace {

using Status = TapeCsvResult::Status;

struct Entry {
    QString text;
    int step;
    int sound;
};

// One input file with its expected result. "lines" serves both as the line count and as the size
// of the table, while "entries" may list fewer and leaves the rest unchecked.
struct Row {
    const char* name;
    QString file;  // encoded to code page 932 for the test
    Status status;
    int lines;
    std::vector<Entry> entries;  // the first entries expected
};

// A buffer whose reads fail, like a file on a vanished drive.
class FailingDevice : public QBuffer {
public:
    using QBuffer::QBuffer;

protected:
    // -1 tells QIODevice that the read failed. Opening the device still works, so the error shows
    // up during reading.
    qint64 readData(char*, qint64) override { return -1; }
};

} // namespace

// The line count fixes how many entries are read, but each entry then takes its three fields one
// after another, across line ends if need be. A stray comma or blank line therefore shifts all
// that follows instead of spoiling a single line.
TEST(TapeCsvReader, ReadsFilesByTheListInputRules)
{
    // Take "次は,駅前です,1,0" followed by "二,1". Two lines mean two entries: the first takes 次は, 駅前です
    // (read as 0) and 1, the second takes 0, 二 (read as 0) and 1. Without the second line, the 0
    // is left over and the status is TooManyEntries. Halves round to the even number, so 1.5 and
    // 2.5 both read 2. A full-width digit is no number and reads 0, and 40000 exceeds the 16-bit
    // maximum of 32767.
    const Row rows[] = {
        {"two plain lines", u"次は市役所前です,1,2\r\n終点です,0,0\r\n"_s, Status::Ok, 2,
         {{u"次は市役所前です"_s, 1, 2}, {u"終点です"_s, 0, 0}}},
        {"quoted text keeps its commas", u"\"次は、駅前,バス停です\",1,3\r\n"_s, Status::Ok, 1,
         {{u"次は、駅前,バス停です"_s, 1, 3}}},
        {"full-width punctuation separates nothing", u"次は、市役所前，です,1,1\r\n"_s, Status::Ok, 1,
         {{u"次は、市役所前，です"_s, 1, 1}}},
        {"last line without a line end", u"一,1,1\r\n二,0,2"_s, Status::Ok, 2,
         {{u"一"_s, 1, 1}, {u"二"_s, 0, 2}}},
        {"non-numbers read 0", u"一,abc,\r\n二,１,x9\r\n"_s, Status::Ok, 2, {{u"一"_s, 0, 0}, {u"二"_s, 0, 0}}},
        {"numbers lead, spaces around", u"一, 1 ,3abc\r\n二,-1,1.5\r\n三,2.5,+2\r\n"_s, Status::Ok, 3,
         {{u"一"_s, 1, 3}, {u"二"_s, -1, 2}, {u"三"_s, 2, 2}}},
        {"spaces around an unquoted text go", u"  次は  ,1,1\r\n"_s, Status::Ok, 1, {{u"次は"_s, 1, 1}}},
        {"line feeds alone also end lines", u"一,1,1\n二,0,0\n"_s, Status::Ok, 2,
         {{u"一"_s, 1, 1}, {u"二"_s, 0, 0}}},
        {"unquoted comma shifts the fields across lines", u"次は,駅前です,1,0\r\n二,1\r\n"_s, Status::Ok, 2,
         {{u"次は"_s, 0, 1}, {u"0"_s, 0, 1}}},
        {"unquoted comma: one entry too many", u"次は,駅前です,1,0\r\n"_s, Status::TooManyEntries, 1,
         {{u"次は"_s, 0, 1}}},
        {"more entries than lines", u"一,1,1,二,0,0\r\n"_s, Status::TooManyEntries, 1, {{u"一"_s, 1, 1}}},
        {"a line short of fields", u"一,1,1\r\n二,0\r\n"_s, Status::FieldsRanOut, 2, {{u"一"_s, 1, 1}}},
        {"blank lines at the end are no announcements", u"一,1,1\r\n二,0,2\r\n\r\n  \r\n\t\n\r\n"_s, Status::Ok, 2,
         {{u"一"_s, 1, 1}, {u"二"_s, 0, 2}}},
        {"a blank last line without a line end", u"一,1,1\n \t"_s, Status::Ok, 1, {{u"一"_s, 1, 1}}},
        {"a blank line that holds the last field still counts", u"一,1\r\n\r\n"_s, Status::Ok, 2,
         {{u"一"_s, 1, 0}}},
        {"blank lines inside the file are still entries", u"一,1,1\r\n\r\n二,0,0\r\n"_s, Status::FieldsRanOut, 3,
         {{u"一"_s, 1, 1}}},
        {"only blank lines", u"\r\n\r\n"_s, Status::FieldsRanOut, 2, {}},
        {"flag beyond 16 bits", u"一,40000,1\r\n"_s, Status::Overflow, 1, {}},
        {"empty file", QString(), Status::NoLines, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows are written in Unicode and encoded here, because the reader expects code page
        // 932 bytes.
        const TapeCsvResult result = TapeCsvReader::read(Cp932::encode(row.file));
        // The casts let a failure print the status as a plain number.
        EXPECT_EQ(int(result.status), int(row.status));
        EXPECT_EQ(result.lineCount, row.lines);
        EXPECT_EQ(result.items.size(), std::size_t(row.lines)) << "the table holds one entry per line";
        // The second bound matters because a wrong size above is reported without ending the test,
        // and the table may then be shorter than the expected entries.
        for (std::size_t i = 0; i < row.entries.size() && i < result.items.size(); ++i) {
            EXPECT_EQ(result.items[i].Text, row.entries[i].text) << "entry " << i + 1;
            EXPECT_EQ(result.items[i].StepFlag, row.entries[i].step) << "entry " << i + 1;
            EXPECT_EQ(result.items[i].SoundFlag, row.entries[i].sound) << "entry " << i + 1;
        }
    }
}

TEST(TapeCsvReader, TextIsCodePage932)
{
    // "ソ" and "表" have 0x5C as their second byte; a byte-wise reader would see a backslash.
    const QByteArray bytes = QByteArray("\x83\x5C\x95\x5C,1,1\r\n", 9);
    const TapeCsvResult result = TapeCsvReader::read(bytes);
    // This has to be fatal, since the next line reads the first item.
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.items[0].Text, u"ソ表"_s);
}

TEST(TapeCsvReader, CountsLinesLikeALineByLineRead)
{
    struct Case { QByteArray bytes; int lines; };
    // CR LF counts as one line end, and a lone CR or LF ends a line too, so "a\rb\nc\r\n" has
    // three. A line end at the very end of the data does not open another line.
    const Case cases[] = {
        {"", 0}, {"a", 1}, {"a\r\n", 1}, {"a\r\nb", 2}, {"\r\n", 1}, {"\r\n\r\n", 2}, {"a\rb\nc\r\n", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TapeCsvReader::countLines(c.bytes), c.lines) << c.bytes.toStdString();
}

TEST(TapeCsvReader, FilesBeyondTheLimitsAreRefused)
{
    // 40 MB once took 251 MB and blocked the window for seconds.
    const QByteArray line("一,0,0\r\n");
    // The source literal is UTF-8, so the repeated text goes through QString to become code page
    // 932.
    const QByteArray atLineLimit = Cp932::encode(QString::fromUtf8(line.repeated(TapeCsvReader::kMaxLines)));
    EXPECT_TRUE(TapeCsvReader::read(atLineLimit).ok());
    EXPECT_EQ(TapeCsvReader::read(atLineLimit).lineCount, TapeCsvReader::kMaxLines);
    const QByteArray oneMore = atLineLimit + Cp932::encode(QString::fromUtf8(line));
    // One entry over the limit refuses the whole file; it is not cut down to the limit.
    EXPECT_EQ(int(TapeCsvReader::read(oneMore).status), int(Status::TooLarge));
    // Trailing blank lines do not count towards the limit.
    EXPECT_TRUE(TapeCsvReader::read(atLineLimit + QByteArray("\r\n").repeated(100)).ok());

    // Blank lines do not count as lines here, so it is the size, one byte too many, that refuses
    // this data.
    const QByteArray huge(TapeCsvReader::kMaxFileBytes + 1, '\n');
    EXPECT_EQ(int(TapeCsvReader::read(huge).status), int(Status::TooLarge));
    QBuffer device;
    device.setData(huge);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    const TapeCsvResult fromDevice = TapeCsvReader::read(device);
    EXPECT_EQ(int(fromDevice.status), int(Status::TooLarge));
    // A refused file leaves an empty table, whereas one whose fields run out keeps an entry for
    // each line.
    EXPECT_TRUE(fromDevice.items.empty());
    EXPECT_EQ(device.pos(), TapeCsvReader::kMaxFileBytes + 1) << "reading stops just past the limit";
}

TEST(TapeCsvReader, MissingFileAndFailingReadAreErrors)
{
    QTemporaryDir dir;
    EXPECT_EQ(int(TapeCsvReader::readFile(dir.filePath(QStringLiteral("12tp.csv"))).status), int(Status::ReadError));
    // The device holds data, so the result cannot be confused with that of an empty file.
    FailingDevice device;
    device.setData(QByteArray("一,1,1\r\n"));
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    EXPECT_EQ(int(TapeCsvReader::read(device).status), int(Status::ReadError));

    // The same route with a working device succeeds, which pins the error above on the failing
    // read.
    QBuffer good;
    good.setData(Cp932::encode(u"一,1,1\r\n"_s));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    EXPECT_TRUE(TapeCsvReader::read(good).ok());
}
