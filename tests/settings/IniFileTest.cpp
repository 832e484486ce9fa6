/*
 * Checks the binary settings format of IniFile in both directions: the exact bytes encode
 * produces, and what read does with whole, cut, damaged or random input. Two fixtures carry most
 * of the tests: kDefaultFile, the bytes expected for a default IniSnapshot, and everyFieldSet, a
 * snapshot filled with values that are easy to tell apart. Tests usually encode a snapshot, alter
 * or cut the bytes, read them over a prepared snapshot and compare with expectSame or by encoding
 * again. Offsets are counted from the layout, so a change to a record means updating kDefaultFile
 * and the sizes in the tests together. The last tests cover device errors and saveAtomically on a
 * real directory.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

#include "settings/IniFile.h"

namespace {

// The first-run file, byte by byte from the record tables (every text empty).
const QByteArray kDefaultFile = QByteArray::fromHex(
    // record 1: Text2(0), Text2(1)
    "0000 0000"
    // record 2: Check1, Command5(0..2), Combo2, Check2
    "0000 ffffff00 c0ffc000 ffc08000 0000 0000"
    // Option3(0), (1), (7), (6), (3), (2), (4), (5)
    "ffff 0000 ffff 0000 ffff 0000 ffff 0000"
    // txtSelectPanel(0..2)
    "0000 0000 0000"
    // record 3: Command8(0..2)
    "80808000 96969600 f8d27200"
    // Check3(0), Combo4(0), Check3(4), Check3(1), Combo4(1), Check3(2), Combo4(2), Check3(3), Combo4(4), Combo4(3)
    "0000 0000 0000 0000 0000 0000 0000 0000 0000 0000"
    // record 4: Command9(0), Command9(1), Combo3, Check4
    "80808000 ffff0000 ffff 0000"
    // record 5: txtSelectSound(0), (1), Option2(0), (1), Option6(0), (1)
    "0000 0000 ffff 0000 0000 ffff"
    // txtSelectSound(7), Combo1, txtSelectSound(8..10)
    "0000 0000 0000 0000 0000"
    // Option2(2), (3), Option7(0), (1), txtSelectSound(3..6)
    "ffff 0000 ffff 0000 0000 0000 0000 0000"
    // record 6: chkUseSeiriPrev, txtSeiriPlgDir, Option4(0..2), Label10
    "0000 0000 ffff 0000 0000 0000"
    // record 7: EntryMode, ScrollSpeed, ScrollInterval, LateNight, PreviewOpen, Left, Top
    "0000 01000000 00000000 0000 0000 00000000 00000000"
    // record 8: Left, Top
    "00000000 00000000"
    // record 9: 17 custom colours
    "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000"
    "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000"
    // element count
    "0600"
    // record 10: six times Shift, ZeroMode, FillZero
    "000000000000 000000000000 000000000000 000000000000 000000000000 000000000000");

// A snapshot in which every field differs from its default.
IniSnapshot everyFieldSet()
{
    IniSnapshot s;
    auto& o = s.options;
    // The half-width katakana take one byte each in Shift-JIS and the kanji two, so the byte count
    // differs from the character count.
    o.folders.Text2 = {QStringLiteral("運賃"), QStringLiteral("/home/運転士/放送ﾃﾞｰﾀ/")};
    o.panel.Check1 = 1;
    // Three different bytes per colour, so a swapped byte order or a swapped element shows up
    // after a round trip.
    o.panel.Command5 = {0x010203, 0x040506, 0x070809};
    o.panel.Combo2 = 11;
    o.panel.Check2 = 1;
    // Each value is the opposite of its default. The file stores this array in the order 0, 1, 7,
    // 6, 3, 2, 4, 5, while the list here is in index order.
    o.panel.Option3 = {0, -1, -1, 0, 0, -1, -1, 0};
    // The circled digit is in code page 932 but not in the basic JIS character set, so a plain
    // Shift-JIS converter could lose it.
    o.panel.txtSelectPanel = {QStringLiteral("夜.bmp"), QStringLiteral("昼①.gif"), QStringLiteral("c:\\x～y.jpg")};
    o.digits.Command8 = {0x112233, 0x445566, 0x778899};
    o.digits.Check3 = {1, 1, 1, 1, 1};
    o.digits.Combo4 = {1, 2, 3, 4, 149};
    o.stopName.Command9 = {0xAABBCC, 0xDDEEFF};
    o.stopName.Combo3 = 4;
    o.stopName.Check4 = 1;
    // Slot 2 stays empty, which puts a zero byte count between texts that have content.
    for (int i = 0; i < 11; ++i)
        o.sound.txtSelectSound[std::size_t(i)] = i == 2 ? QString() : QStringLiteral("音%1.wav").arg(i);
    o.sound.Option2 = {0, -1, 0, -1};
    o.sound.Option6 = {-1, 0};
    o.sound.Option7 = {0, -1};
    o.sound.Combo1 = 149;
    o.preview.chkUseSeiriPrev = 1;
    o.preview.txtSeiriPlgDir = QStringLiteral("プラグイン.4SP");
    o.preview.Option4 = {0, 0, -1};
    o.preview.Label10 = QStringLiteral("2009/02/08");
    // Left is negative, so its sign has to survive the four-byte field.
    s.console = {1, 5, 3, 1, 1, -150, 7200};
    s.panel = {-30, 45000};
    for (int i = 0; i < 17; ++i)
        s.customColours[std::size_t(i)] = OleColor(0x010101 * (i + 1));
    // Shift and ZeroMode get opposite signs, 1 and -1 up to 6 and -6, so swapping the two is
    // noticed.
    for (int i = 0; i < 6; ++i)
        s.digits[std::size_t(i)] = {std::int16_t(i + 1), std::int16_t(-i - 1), std::int16_t(i % 2)};
    return s;
}

void expectSame(const IniSnapshot& a, const IniSnapshot& b)
{
    // The options are compared as one value, so a failure here doesn't tell which option differs;
    // the checks below name the field.
    EXPECT_TRUE(a.options == b.options);
    EXPECT_EQ(a.console.EntryMode, b.console.EntryMode);
    EXPECT_EQ(a.console.ScrollSpeed, b.console.ScrollSpeed);
    EXPECT_EQ(a.console.ScrollInterval, b.console.ScrollInterval);
    EXPECT_EQ(a.console.LateNight, b.console.LateNight);
    EXPECT_EQ(a.console.PreviewOpen, b.console.PreviewOpen);
    EXPECT_EQ(a.console.Left, b.console.Left);
    EXPECT_EQ(a.console.Top, b.console.Top);
    EXPECT_EQ(a.panel.Left, b.panel.Left);
    EXPECT_EQ(a.panel.Top, b.panel.Top);
    EXPECT_EQ(a.customColours, b.customColours);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(a.digits[i].Shift, b.digits[i].Shift) << i;
        EXPECT_EQ(a.digits[i].ZeroMode, b.digits[i].ZeroMode) << i;
        EXPECT_EQ(a.digits[i].FillZero, b.digits[i].FillZero) << i;
    }
}

IniFile::Status readBytes(const QByteArray& bytes, IniSnapshot& out, QString* error = nullptr)
{
    // The data has to be set before open, because QBuffer refuses to change its contents while it
    // is open.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return IniFile::read(buffer, out, error);
}

// A buffer that fails once `limit` bytes have gone through it.
class FailDevice : public QBuffer {
public:
    explicit FailDevice(qint64 limit) : limit_(limit) {}

protected:
    qint64 readData(char* data, qint64 len) override { return pass(len) ? QBuffer::readData(data, len) : fail(); }
    qint64 writeData(const char* data, qint64 len) override
    {
        return pass(len) ? QBuffer::writeData(data, len) : fail();
    }

private:
    // All or nothing: with a limit of 100 and 98 bytes done, a request for 4 moves no bytes at
    // all. The requested length is what counts, even if a read then returns less, and a refused
    // request leaves done_ as it was.
    bool pass(qint64 len)
    {
        if (done_ + len > limit_)
            return false;
        done_ += len;
        return true;
    }
    // Returning -1 is how a QIODevice reports an error. The text set here is what the tests expect
    // to get back from IniFile.
    qint64 fail()
    {
        setErrorString(QStringLiteral("disk gone"));
        return -1;
    }
    qint64 limit_;
    qint64 done_ = 0;
};

// Returns the offset of the first differing byte, or the shorter length if one array begins with
// the other.
qsizetype commonPrefix(const QByteArray& a, const QByteArray& b)
{
    qsizetype n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n])
        ++n;
    return n;
}

} // namespace

TEST(IniFile, FirstRunFileIsTheHandWrittenLayout)
{
    // Stops the test here if the table and the constant disagree, since other tests derive their
    // offsets from this size.
    ASSERT_EQ(kDefaultFile.size(), IniFile::kEmptyTextsSize);
    // Compared as spaced hex so that a failure prints readable bytes.
    EXPECT_EQ(IniFile::encode(IniSnapshot{}).toHex(' '), kDefaultFile.toHex(' '));

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(IniFile::write(buffer, IniSnapshot{}));
    EXPECT_EQ(buffer.data(), kDefaultFile);
}

TEST(IniFile, HandWrittenFileReadsAsFirstRunValues)
{
    // Starts from values unlike the defaults, so a field the reader skipped would keep its old
    // value and be noticed.
    IniSnapshot s = everyFieldSet();
    ASSERT_EQ(readBytes(kDefaultFile, s), IniFile::Status::Ok);
    expectSame(s, IniSnapshot{});
}

TEST(IniFile, TextsAreCountedShiftJisBytes)
{
    IniSnapshot s;
    s.options.folders.Text2[0] = QStringLiteral("運賃");
    const QByteArray bytes = IniFile::encode(s);
    // Two kanji of two bytes each. The count in front of the text is already part of the size with
    // empty texts.
    EXPECT_EQ(bytes.size(), IniFile::kEmptyTextsSize + 4);
    // 04 00 is the count, low byte first, then 89 5e and 92 c0 are the two kanji, and 00 00 is the
    // count of the empty second text.
    EXPECT_EQ(bytes.left(8).toHex(' '), QByteArray("04 00 89 5e 92 c0 00 00"));

    // Characters code page 932 has no form for become "?" one by one.
    IniSnapshot t;
    t.options.preview.Label10 = QStringLiteral("a😀é");
    const QByteArray withQuestionMarks = IniFile::encode(t);
    EXPECT_EQ(withQuestionMarks.size(), IniFile::kEmptyTextsSize + 3);
    // The length 5 is needed because the literal contains a zero byte. The literal is split
    // because the "a" would otherwise be taken as part of the hex escape.
    EXPECT_TRUE(withQuestionMarks.contains(QByteArray("\x03\x00" "a??", 5)));
}

TEST(IniFile, EveryFieldSurvivesARoundTrip)
{
    const IniSnapshot original = everyFieldSet();
    const QByteArray bytes = IniFile::encode(original);
    IniSnapshot back;
    ASSERT_EQ(readBytes(bytes, back), IniFile::Status::Ok);
    expectSame(back, original);
    EXPECT_EQ(IniFile::encode(back), bytes);
}

TEST(IniFile, ElementCountIsIgnoredOnReadAndWrittenAsSix)
{
    QByteArray bytes = kDefaultFile;
    // Counted from the end: 6 digits of 3 two-byte fields make 36 bytes, and the two-byte element
    // count stands before them.
    const qsizetype countAt = IniFile::kEmptyTextsSize - 36 - 2;
    ASSERT_EQ(bytes.mid(countAt, 2), QByteArray("\x06\x00", 2));
    // A count of 99. A reader that trusted it would look for 594 bytes of digits where only 36
    // follow, and could not return Ok.
    bytes[countAt] = char(0x63);
    bytes[countAt + 4] = char(0x07);   // ZeroMode of the first digit
    IniSnapshot s;
    ASSERT_EQ(readBytes(bytes, s), IniFile::Status::Ok);
    EXPECT_EQ(s.digits[0].ZeroMode, 7);
    EXPECT_EQ(IniFile::encode(s).mid(countAt, 2), QByteArray("\x06\x00", 2));
}

TEST(IniFile, OverlongTextIsCutAtACharacterSoTheFileStaysFramed)
{
    IniSnapshot s;
    // The count field has 16 bits. Without a cut, 80001 would wrap to 14465 and the reader would
    // take the middle of this text for the next field.
    s.options.folders.Text2[0] = QStringLiteral("a") + QString(40000, QChar(u'運'));   // 80001 bytes
    s.options.folders.Text2[1] = QStringLiteral("next");
    const QByteArray bytes = IniFile::encode(s);
    EXPECT_EQ(std::uint8_t(bytes[0]) | (std::uint8_t(bytes[1]) << 8), 65535);
    IniSnapshot back;
    ASSERT_EQ(readBytes(bytes, back), IniFile::Status::Ok);
    // 1 + 32767 * 2 = 65535, so the single-byte "a" lets whole kanji fill the largest count
    // exactly.
    EXPECT_EQ(back.options.folders.Text2[0], QStringLiteral("a") + QString(32767, QChar(u'運')));
    // The second text only reads back correctly if the count of the first matches the bytes
    // written.
    EXPECT_EQ(back.options.folders.Text2[1], QStringLiteral("next"));
}

// Read over a snapshot of defaults (IniSnapshot{}) with a marker in the last field.
IniSnapshot defaultsWithMarker()
{
    IniSnapshot s;
    // Neither marker equals a default or a value from everyFieldSet, so finding one after a read
    // proves the field was left alone.
    s.digits[5].FillZero = 77;
    s.console.Left = 13470;
    return s;
}

TEST(IniFile, EveryPrefixOfAFileLoadsWithoutCrashing)
{
    const QByteArray full = IniFile::encode(everyFieldSet());
    // No text of that snapshot has 40 bytes or more.
    const qsizetype longestText = 2 + 40;
    for (qsizetype len = 0; len <= full.size(); ++len) {
        const QByteArray prefix = full.left(len);
        IniSnapshot s = defaultsWithMarker();
        QString error;
        const IniFile::Status status = readBytes(prefix, s, &error);
        // Encoding the result again shows how far the load got: fields that were read give the
        // same bytes as the full file, and the first lost one normally ends the match.
        const qsizetype agreed = commonPrefix(IniFile::encode(s), full);
        if (len == full.size()) {
            EXPECT_EQ(status, IniFile::Status::Ok);
        } else if (status == IniFile::Status::Truncated) {
            // Only the field the file ends inside is lost.
            EXPECT_GE(agreed, len - 3) << len;
            EXPECT_TRUE(error.isEmpty()) << len;
        } else {
            ASSERT_EQ(status, IniFile::Status::BadText) << len;
            // Here the count was read but its text is incomplete, so the match may end as far back
            // as the start of that count.
            EXPECT_GE(agreed, len - longestText) << len;
            EXPECT_FALSE(error.isEmpty()) << len;
        }
        // Whatever was missing keeps the value from before, never 0.
        if (len < full.size()) {
            // The marker sits in the last two bytes of the layout, so only the complete file may
            // replace it.
            EXPECT_EQ(s.digits[5].FillZero, 77) << len;
        }
    }
}

TEST(IniFile, MissingFieldsKeepTheValuesFromBefore)
{
    // A file that ends after the preview record: the console, panel, colours and digits are absent.
    const QByteArray full = IniFile::encode(everyFieldSet());
    // Console 22 bytes, panel 8, 17 colours of 4 bytes, the element count 2, and 36 for the
    // digits: 136 in all.
    const qsizetype tail = 22 + 8 + 68 + 2 + 36;
    IniSnapshot s = defaultsWithMarker();
    ASSERT_EQ(readBytes(full.left(full.size() - tail), s), IniFile::Status::Truncated);
    EXPECT_EQ(s.options, everyFieldSet().options);
    // The full file holds 5 here, so 1 shows that the default stayed.
    EXPECT_EQ(s.console.ScrollSpeed, 1);
    EXPECT_EQ(s.console.Left, 13470);
    EXPECT_EQ(s.panel.Top, 0);
    EXPECT_EQ(s.customColours, CustomColourTable{});
    EXPECT_EQ(s.digits[5].FillZero, 77);

    // Cut inside the digit colours: the colour cut in two and all after it keep their values.
    const qsizetype digitColours = IniFile::encode(IniSnapshot{}).indexOf(QByteArray::fromHex("80808000 96969600"));
    // indexOf gives -1 when the pattern is missing, and the cut below would then land in the wrong
    // place.
    ASSERT_GT(digitColours, 0);
    IniSnapshot c = defaultsWithMarker();
    // Six bytes keep the first colour whole and end two bytes into the second.
    ASSERT_EQ(readBytes(kDefaultFile.left(digitColours + 6), c), IniFile::Status::Truncated);
    EXPECT_EQ(c.options.digits.Command8, IniSnapshot{}.options.digits.Command8);
    EXPECT_EQ(c.options.stopName.Command9, IniSnapshot{}.options.stopName.Command9);

    // An empty file: everything as before.
    IniSnapshot e = everyFieldSet();
    // No bytes at all counts as a short file, not as a bad text.
    ASSERT_EQ(readBytes(QByteArray(), e), IniFile::Status::Truncated);
    EXPECT_EQ(e.options, everyFieldSet().options);
    EXPECT_EQ(IniFile::encode(e), full);
}

TEST(IniFile, ByteCountPastTheEndStopsTheLoad)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"count with no bytes", QByteArray::fromHex("0500")},
        {"count longer than the rest", QByteArray::fromHex("0300 4142")},
        {"largest count", QByteArray::fromHex("ffff") + QByteArray(300, 'x')},
        {"second text", QByteArray::fromHex("0100 41 0900 4142")},
    };
    for (const auto& row : rows) {
        IniSnapshot s = everyFieldSet();
        QString error;
        EXPECT_EQ(readBytes(row.bytes, s, &error), IniFile::Status::BadText) << row.name;
        EXPECT_FALSE(error.isEmpty()) << row.name;
        // The text that runs past the end and every field after it keep their values.
        EXPECT_EQ(s.options.folders.Text2[1], everyFieldSet().options.folders.Text2[1]) << row.name;
        EXPECT_EQ(s.options.panel.Command5[0], 0x010203u) << row.name;
    }
    EXPECT_NE(IniFile::errorNumber(IniFile::Status::BadText), 0);
}

TEST(IniFile, GarbageOfAnyLengthNeverCrashesOrHangs)
{
    // A fixed seed gives the same inputs on every run, so a failure can be repeated.
    QRandomGenerator rng(4711);
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes(rng.bounded(0, 1200), Qt::Uninitialized);
        for (auto& b : bytes)
            b = char(rng.bounded(256));
        // Small counts make the reader walk deep into the layout.
        if (round % 2)
            for (qsizetype i = 1; i < bytes.size(); i += 2)
                bytes[i] = char(0);
        IniSnapshot s;
        const IniFile::Status status = readBytes(bytes, s);
        // A buffer in memory doesn't fail, so bad content must not be reported as a device error.
        EXPECT_NE(status, IniFile::Status::IoError);
    }
    IniSnapshot s;
    // The first count reads as 65535 with only 4998 bytes behind it.
    EXPECT_EQ(readBytes(QByteArray(5000, char(0xFF)), s), IniFile::Status::BadText);
}

TEST(IniFile, DeviceFailuresAreReported)
{
    const QByteArray full = IniFile::encode(everyFieldSet());
    // From failing on the first byte to failing one byte short of the end.
    for (qint64 limit : {qint64(0), qint64(1), qint64(100), qint64(full.size() - 1)}) {
        FailDevice out(limit);
        out.open(QIODevice::WriteOnly);
        QString error;
        EXPECT_FALSE(IniFile::write(out, everyFieldSet(), &error)) << limit;
        EXPECT_EQ(error, QStringLiteral("disk gone")) << limit;

        FailDevice in(limit);
        in.setData(full);
        in.open(QIODevice::ReadOnly);
        IniSnapshot s;
        // Clears the message from the failed write, so the check below can only pass on one set by
        // the read.
        error.clear();
        EXPECT_EQ(IniFile::read(in, s, &error), IniFile::Status::IoError) << limit;
        EXPECT_EQ(error, QStringLiteral("disk gone")) << limit;
    }
    // With a limit far above the file size the same class must succeed, which shows that the
    // failures above come from the limit.
    FailDevice roomy(1 << 20);
    roomy.open(QIODevice::WriteOnly);
    EXPECT_TRUE(IniFile::write(roomy, everyFieldSet()));
    EXPECT_EQ(roomy.data(), full);
}

TEST(IniFile, SaveAtomicallyWritesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("FD-630.in4"));
    QString error;
    ASSERT_TRUE(saveAtomically(path, everyFieldSet(), &error)) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), IniFile::encode(everyFieldSet()));

    // The parent directory doesn't exist, so the save has to fail and give a reason.
    EXPECT_FALSE(saveAtomically(dir.filePath(QStringLiteral("missing/FD-630.in4")), IniSnapshot{}, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(IniFile, FailedSaveKeepsThePreviousFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("FD-630.in4"));
    ASSERT_TRUE(saveAtomically(path, IniSnapshot{}));

    // Let the file system refuse anything past 100 bytes, as a full disk would.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. When it is ignored, the write past the limit fails with
    // an error that the save can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Copying the old limits keeps the hard limit unchanged; an unprivileged process could not
    // raise it again afterwards.
    rlimit small = old;
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool saved = saveAtomically(path, everyFieldSet(), &error);
    // Restored before any result is checked, because the limit applies to the whole process,
    // including test output redirected to a file.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file from the first save must still be complete, byte for byte.
    EXPECT_EQ(f.readAll(), kDefaultFile);
    // Only the settings file may be listed, with no partly written copy beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}
