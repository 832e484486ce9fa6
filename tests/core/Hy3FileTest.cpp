/*
 * Checks the fare file reader and writer, the CSV form of the same records, and the fd-data
 * command line tool. Expected bytes are put together by hand, so a mistake shared by reader and
 * writer cannot cancel itself out. Reading and writing are tested apart first, then chained from
 * file to CSV and back. Later tests compare the bundled samples with their CSV sources and run the
 * built tool as a child process on files in a temporary directory. Stops A, B and C and their
 * Expect values describe the same data twice and must be changed together.
 */
#include "core/Hy3File.h"

#include <QBuffer>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// --- fixtures built byte by byte, independent of the writer ---------------------------------

QByteArray le16(int v)
{
    // The cast to uint16 keeps the two's complement bits of a negative value: -1 becomes FF FF,
    // and 302 becomes 2E 01.
    char b[2];
    qToLittleEndian<std::uint16_t>(std::uint16_t(v), b);
    return QByteArray(b, 2);
}

// One record on disk: L, name bytes, SeiriNum, Data[1..150] where Data[k] = dataOf(k).
template <typename F>
QByteArray recordBytes(const QByteArray& name, int seiri, F dataOf)
{
    // Everything but the name has a fixed size: 2 for L, 2 for SeiriNum and 150 * 2 for the data
    // make 304 bytes, so a record with a 4-byte name takes 308.
    QByteArray r = le16(int(name.size())) + name + le16(seiri);
    for (int k = 1; k <= 150; ++k)
        r += le16(dataOf(k));
    return r;
}

const QByteArray kEkimae("\x89\x77\x91\x4F");                           // 駅前, 4 bytes
const QByteArray kCityHall("\xBC\xC3\xA8\xCE\xB0\xD9\x91\x4F");         // ｼﾃｨﾎｰﾙ前, 8 bytes

// A's values rise by one per column, so reading shifted by a column shows in d1 and d2; the -1 at
// the end tests the sign and the last column.
QByteArray stopA() { return recordBytes(kEkimae, 1, [](int k) { return k == 150 ? -1 : 100 + k; }); }
// B has no name, so its number follows directly after an L of 0.
QByteArray stopB() { return recordBytes(QByteArray(), 2, [](int k) { return -k; }); }
// The two int16 limits stand side by side, where swapped bytes would show: 32767 is FF 7F on disk
// and would read as -129 the wrong way round.
QByteArray stopC() { return recordBytes(kCityHall, 3, [](int k) { return k == 1 ? 32767 : -32768; }); }

// The part of a record that tests compare. Columns 1 and 2 reveal a shifted start and column 150 a
// loop that ends early, without listing all values.
struct Expect {
    QString name;
    int seiri;
    int d1;
    int d2;
    int d150;
};
const Expect kA{QStringLiteral("駅前"), 1, 101, 102, -1};
const Expect kB{QString(), 2, -1, -2, -150};
const Expect kC{QStringLiteral("ｼﾃｨﾎｰﾙ前"), 3, 32767, -32768, -32768};
// What a counted record looks like when the file ends before its name is complete: no part of it
// is kept.
const Expect kEmpty{QString(), 0, 0, 0, 0};

// The count is passed apart from the list so that a test can make them disagree, such as 32767
// with a single record behind it.
QByteArray fileOf(int count, const QList<QByteArray>& records)
{
    QByteArray f = le16(count);
    for (const QByteArray& r : records)
        f += r;
    return f;
}

// A buffer that serves or takes only the first `limit` bytes, then reports an error.
class FailDevice : public QBuffer {
public:
    // QBuffer works on the caller's array without owning it, so data must outlive the device.
    FailDevice(qint64 limit, QByteArray* data) : limit_(limit) { setBuffer(data); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // The error comes only on a call made after the limit is used up. The call that reaches
        // the limit succeeds with fewer bytes than asked, so the code under test meets a short
        // transfer first and the failure next.
        if (served_ >= limit_) {
            setErrorString(QStringLiteral("simulated read failure"));
            return -1;
        }
        // Cuts the request to what is left: with a limit of 9 and 8 bytes served, a request for 2
        // returns 1.
        const qint64 r = QBuffer::readData(data, std::min(maxSize, limit_ - served_));
        if (r > 0)
            served_ += r;
        return r;
    }
    qint64 writeData(const char* data, qint64 len) override
    {
        if (served_ >= limit_) {
            setErrorString(QStringLiteral("simulated write failure"));
            return -1;
        }
        const qint64 w = QBuffer::writeData(data, std::min(len, limit_ - served_));
        if (w > 0)
            served_ += w;
        return w;
    }

private:
    qint64 limit_;
    // Bytes handed over so far, counted for reads and writes alike; each test uses a device in one
    // direction only.
    qint64 served_ = 0;
};

// bytes is a copy because QBuffer needs an array it may change. out works both ways: options such
// as onlyAsRead and keepRawNames must be set before the call, and the results come back in the
// same object.
bool readBytes(QByteArray bytes, Hy3Contents& out, int maxRecords = 301, qint64* posAfter = nullptr)
{
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    QString error;
    const bool ok = Hy3File::read(buf, out, maxRecords, &error);
    // The position is taken even after a failed read, before the buffer goes away.
    if (posAfter)
        *posAfter = buf.pos();
    return ok;
}

// Builds a record from its leading columns; those not given keep the record's default, which the
// tests expect to be 0. Pass at most 150 values.
StopRecord stop(const QString& name, int seiri, std::initializer_list<int> data)
{
    StopRecord r;
    r.Chimei = name;
    r.SeiriNum = std::int16_t(seiri);
    // Columns count from 1, as in Data[1..150] on disk, so the first value given goes to Data[1].
    int k = 1;
    for (int v : data)
        r.Data[std::size_t(k++)] = std::int16_t(v);
    return r;
}

// Returns whatever reached the buffer, also when the write failed, so a test can check that a
// refused write left nothing behind.
QByteArray writeBytes(const std::vector<StopRecord>& records, bool* ok = nullptr, QString* error = nullptr)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    const bool r = Hy3File::write(buf, records, error);
    if (ok)
        *ok = r;
    return bytes;
}

// --- reading --------------------------------------------------------------------------------

struct ReadCase {
    // One input with the results expected from it. count is the number as stored in the file, even
    // if negative or above the limit, while complete counts the records that were read whole.
    const char* name;
    QByteArray bytes;
    int maxRecords;
    int count;
    bool truncated;
    int complete;
    QList<Expect> records;
};

// A file that ends early is not an error: read still returns true, sets truncated and fills up the
// counted records. Only a failing device makes it return false.
TEST(Hy3FileRead, ReadsCountAndRecordsOrFillsWhatIsMissing)
{
    const QByteArray full3 = fileOf(3, {stopA(), stopB(), stopC()});
    const int a = int(stopA().size());   // 304 + 4
    const int b = int(stopB().size());   // 304

    QByteArray three02 = le16(302);
    for (int i = 0; i < 302; ++i)
        three02 += stopB();

    // The cuts are given as sums of field sizes. The one inside the data keeps 2 + 2 + 4 + 2 + 4 +
    // 1 = 15 bytes: the count, the whole name and number of stop A, d1, d2 and half of d3, so d1
    // and d2 survive and the rest stays 0. The cut before the last column keeps 308 of the 310
    // bytes up to the end of stop A, so only d150 is lost, yet the record does not count as
    // complete.
    const ReadCase cases[] = {
        {"five records", fileOf(5, {stopA(), stopB(), stopC(), stopA(), stopB()}), 301, 5, false, 5,
         {kA, kB, kC, kA, kB}},
        {"one record", fileOf(1, {stopC()}), 301, 1, false, 1, {kC}},
        {"count zero", fileOf(0, {}), 301, 0, false, 0, {}},
        {"empty file reads count 0", QByteArray(), 301, 0, false, 0, {}},
        {"zero-length name takes 304 bytes", fileOf(2, {stopB(), stopA()}), 301, 2, false, 2, {kB, kA}},
        {"count cut short", QByteArray("\x05", 1), 301, 0, true, 0, {}},
        {"count without records", le16(2), 301, 2, true, 0, {kEmpty, kEmpty}},
        {"cut inside the length of record 2", full3.left(2 + a + 1), 301, 3, true, 1, {kA, kEmpty, kEmpty}},
        {"cut inside a double-byte name", full3.left(2 + a + b + 2 + 3), 301, 3, true, 2, {kA, kB, kEmpty}},
        {"cut inside the data keeps whole fields", full3.left(2 + 2 + 4 + 2 + 2 * 2 + 1), 301, 3, true, 0,
         {Expect{kA.name, 1, 101, 102, 0}, kEmpty, kEmpty}},
        {"cut just before the last column", full3.left(2 + a - 2), 301, 3, true, 0,
         {Expect{kA.name, 1, 101, 102, 0}, kEmpty, kEmpty}},
        {"negative count reads no records", fileOf(-1, {stopA()}), 301, -1, false, 0, {}},
        {"most negative count", fileOf(-32768, {stopA()}), 301, -32768, false, 0, {}},
        {"huge count on a short file stops at the limit", fileOf(32767, {stopA()}), 301, 32767, true, 1, {}},
        {"302 records read up to the limit", three02, 301, 302, false, 301, {}},
        {"302 records with a higher limit", three02, 400, 302, false, 302, {}},
        {"trailing bytes ignored", fileOf(1, {stopA()}) + QByteArray("garbage\x01\x02"), 301, 1, false, 1, {kA}},
        {"negative limit reads no records", fileOf(1, {stopA()}), -5, 1, false, 0, {}},
    };
    // Each file read both ways: every counted record, or only those the file has begun.
    for (const ReadCase& c : cases)
        for (const bool asRead : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (asRead ? " (only as read)" : ""));
            // A new object for each pass, since the reader both takes its options from it and
            // leaves its results in it.
            Hy3Contents out;
            out.onlyAsRead = asRead;
            ASSERT_TRUE(readBytes(c.bytes, out, c.maxRecords));
            EXPECT_EQ(out.count, c.count);
            EXPECT_EQ(out.truncated, c.truncated);
            EXPECT_EQ(out.completeRecords, c.complete);
            // The inner max keeps the upper bound from falling below the lower one, which
            // std::clamp does not allow: a limit of -5 becomes 0. A count of 32767 with limit 301
            // gives 301, a count of -1 gives 0.
            const int counted = std::clamp(c.count, 0, std::max(0, c.maxRecords));
            // The record in which the file ended counts as begun, even if none of its bytes are
            // there: a count of 2 with nothing behind it gives 0 + 1 = 1. If the count itself was
            // cut short, counted is 0 and nothing has begun.
            const int begun = c.truncated && c.complete < counted ? c.complete + 1 : c.complete;
            ASSERT_EQ(int(out.records.size()), asRead ? begun : counted);
            // Bounded by both lists: with onlyAsRead there can be fewer records than expected
            // values, and the cases with 302 records list no values and check the numbers only.
            for (int i = 0; i < c.records.size() && i < int(out.records.size()); ++i) {
                SCOPED_TRACE(i + 1);
                const StopRecord& r = out.records[std::size_t(i)];
                EXPECT_EQ(r.Chimei, c.records[i].name);
                EXPECT_EQ(r.SeiriNum, c.records[i].seiri);
                EXPECT_EQ(r.Data[1], c.records[i].d1);
                EXPECT_EQ(r.Data[2], c.records[i].d2);
                EXPECT_EQ(r.Data[150], c.records[i].d150);
            }
        }
}

// The reader must not take bytes past the last counted record. Here a second file follows in the
// same buffer, and the position has to be 2 + 308 + 312 = 622, where that one starts.
TEST(Hy3FileRead, StopsRightAfterTheLastCountedRecord)
{
    const QByteArray bytes = fileOf(2, {stopA(), stopC()}) + fileOf(1, {stopB()});
    Hy3Contents out;
    qint64 pos = -1;
    ASSERT_TRUE(readBytes(bytes, out, 301, &pos));
    EXPECT_EQ(pos, 2 + stopA().size() + stopC().size());
}

TEST(Hy3FileRead, NameLengthIsTheByteCountNotTheCharacterCount)
{
    // 駅前 is two characters, four bytes: a reader counting characters would lose the next record.
    Hy3Contents out;
    ASSERT_TRUE(readBytes(fileOf(2, {stopA(), stopC()}), out));
    ASSERT_EQ(out.records.size(), 2u);
    // QString counts UTF-16 units, one for each of these characters, while L on disk was 4.
    EXPECT_EQ(out.records[0].Chimei.size(), 2);
    EXPECT_EQ(out.records[1].Chimei, kC.name);
    EXPECT_EQ(out.records[1].SeiriNum, 3);
}

// Decoding can lose information: the lone lead byte turns into ・, from which the 82 cannot be
// recovered. rawNames keeps the bytes as stored, at the same index as the record.
TEST(Hy3FileRead, KeepsRawNameBytesOnRequest)
{
    const QByteArray lone("\x82");   // a lead byte without its trail byte
    Hy3Contents out;
    out.keepRawNames = true;
    ASSERT_TRUE(readBytes(fileOf(2, {stopA(), recordBytes(lone, 9, [](int) { return 0; })}), out));
    ASSERT_EQ(out.rawNames.size(), 2u);
    EXPECT_EQ(out.rawNames[0], kEkimae);
    EXPECT_EQ(out.rawNames[1], lone);
    EXPECT_EQ(out.records[1].Chimei, QStringLiteral("・"));
}

// A device error differs from a file that simply ends: read has to return false with a message,
// and must not pass the data off as truncated.
TEST(Hy3FileRead, DeviceErrorsAreReportedAtEveryPoint)
{
    const QByteArray file = fileOf(2, {stopA(), stopC()});
    // The limits fall before and inside each kind of field: 0 and 1 hit the count, 2 and 3 the
    // length, 4 and 7 the name, 8 and 9 the number. 310 lies exactly between the records, 410 in
    // the second one, and size - 1 withholds only the very last byte.
    const qint64 limits[] = {0, 1, 2, 3, 4, 7, 8, 9, 2 + 308, 2 + 308 + 100, file.size() - 1};
    for (qint64 limit : limits) {
        SCOPED_TRACE(limit);
        QByteArray data = file;
        FailDevice dev(limit, &data);
        dev.open(QIODevice::ReadOnly);
        Hy3Contents out;
        QString error;
        EXPECT_FALSE(Hy3File::read(dev, out, 301, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    QByteArray data = file;
    // With the limit at exactly the file size, a reader that asked for more after the last record
    // would run into the simulated failure.
    FailDevice enough(file.size(), &data);
    enough.open(QIODevice::ReadOnly);
    Hy3Contents out;
    EXPECT_TRUE(Hy3File::read(enough, out));
    EXPECT_EQ(out.completeRecords, 2);
}

// An unopened device must be refused with a message, not taken for an empty file, which reads
// successfully as count 0.
TEST(Hy3FileRead, RejectsADeviceThatIsNotOpen)
{
    QBuffer closed;
    Hy3Contents out;
    QString error;
    EXPECT_FALSE(Hy3File::read(closed, out, 301, &error));
    EXPECT_FALSE(error.isEmpty());
}

// --- writing --------------------------------------------------------------------------------

TEST(Hy3FileWrite, WritesTheExactLayout)
{
    // records[1] keeps its default name, so the writer has to produce a length of 0 for it.
    std::vector<StopRecord> records(3);
    records[0].Chimei = kA.name;
    records[0].SeiriNum = 1;
    records[1].SeiriNum = 2;
    records[2].Chimei = kC.name;
    records[2].SeiriNum = 3;
    // The same formulas as in stopA, stopB and stopC, repeated here on the record side; a change
    // to one needs the same change in the other.
    for (int k = 1; k <= 150; ++k) {
        records[0].Data[std::size_t(k)] = std::int16_t(k == 150 ? -1 : 100 + k);
        records[1].Data[std::size_t(k)] = std::int16_t(-k);
        records[2].Data[std::size_t(k)] = std::int16_t(k == 1 ? 32767 : -32768);
    }
    bool ok = false;
    const QByteArray bytes = writeBytes(records, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(bytes, fileOf(3, {stopA(), stopB(), stopC()}));
    EXPECT_EQ(bytes.size(), 2 + (304 + 4) + 304 + (304 + 8));
}

// An empty list is valid and gives just the two count bytes, not an empty file.
TEST(Hy3FileWrite, NoRecordsIsACountOfZero)
{
    bool ok = false;
    EXPECT_EQ(writeBytes({}, &ok), le16(0));
    EXPECT_TRUE(ok);
}

TEST(Hy3FileWrite, RejectsNamesShiftJisCannotHoldAndWritesNothing)
{
    // A question mark of the name's own next to one that a missing character would leave; a lone
    // surrogate.
    for (const QString& bad : {QStringLiteral("€前"), QStringLiteral("駅😀"), QStringLiteral("Bahnhofstraße"),
                               QStringLiteral("?€"), QString(QChar(0xD800)) + u'?'}) {
        SCOPED_TRACE(bad.toStdString());
        bool ok = true;
        QString error;
        // The first stop is fine and only the second is bad, so an empty result shows that names
        // are checked before the first byte goes out. The message counts stops from 1.
        const QByteArray bytes = writeBytes({stop(QStringLiteral("駅前"), 1, {}), stop(bad, 2, {})}, &ok, &error);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(bytes.isEmpty());
        EXPECT_TRUE(error.contains(QStringLiteral("stop 2"))) << error.toStdString();
    }
}

TEST(Hy3FileWrite, ReportsADeviceThatStopsTakingBytes)
{
    // The whole file would take 2 + 308 + 312 = 622 bytes. The limits stop the device before the
    // count, inside it, inside the first record and exactly between the two records.
    for (qint64 limit : {0, 1, 100, 2 + 308}) {
        SCOPED_TRACE(limit);
        QByteArray data;
        FailDevice dev(limit, &data);
        dev.open(QIODevice::WriteOnly);
        QString error;
        EXPECT_FALSE(Hy3File::write(dev, {stop(kA.name, 1, {160}), stop(kC.name, 2, {180})}, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// True means that decoding a name and encoding it again gives the same bytes. An empty name
// passes; a name that fails would be changed by reading a file and writing it back.
TEST(Hy3FileWrite, NameRoundTripDetectsBytesThatWouldChange)
{
    EXPECT_TRUE(Hy3File::nameRoundTrips(kEkimae));
    EXPECT_TRUE(Hy3File::nameRoundTrips(kCityHall));
    EXPECT_TRUE(Hy3File::nameRoundTrips(QByteArray()));
    EXPECT_FALSE(Hy3File::nameRoundTrips(QByteArray("\x82")));        // lone lead byte
    EXPECT_FALSE(Hy3File::nameRoundTrips(QByteArray("\x85\x40")));    // undefined pair
    EXPECT_FALSE(Hy3File::nameRoundTrips(QByteArray("\xED\x40")));    // duplicate code, written back as FA 5C
}

// --- CSV form -------------------------------------------------------------------------------

TEST(Hy3Csv, WritesHeaderAndQuotesOnlyWhereNeeded)
{
    // The first name needs no quotes. The second holds a comma and quotes, so it must be enclosed
    // and its inner quotes doubled.
    const QByteArray csv = Hy3Csv::write({stop(QStringLiteral("駅前"), 1, {160, -1}),
                                          stop(QStringLiteral("A,\"B\""), -2, {})});
    // Splitting at line feeds works only because no name in this test contains one.
    const QList<QByteArray> lines = csv.split('\n');
    ASSERT_EQ(lines.size(), 4);   // header, two rows, the empty rest after the last line break
    QByteArray header("name,ticket");
    for (int k = 1; k <= 150; ++k)
        header += ",d" + QByteArray::number(k);
    EXPECT_EQ(lines[0], header);
    // Two values are given, so 148 zeros follow; a row always has all 150 columns.
    EXPECT_EQ(lines[1], QStringLiteral("駅前,1,160,-1").toUtf8() + QByteArray(",0").repeated(148));
    EXPECT_EQ(lines[2], QByteArray("\"A,\"\"B\"\"\",-2") + QByteArray(",0").repeated(150));
    EXPECT_TRUE(lines[3].isEmpty());
}

TEST(Hy3Csv, ReadsRowsInTheirVariousForms)
{
    struct Case {
        const char* name;
        QByteArray csv;
        QList<Expect> records;
    };
    // The header is optional, and missing or empty number fields read as 0. In the case with empty
    // fields, the ticket is empty, d1 is 160 without its spaces and d2 is empty again. A blank
    // line is no stop, but a quoted empty name with a number is one. Spaces are dropped around
    // numbers but kept in names.
    const Case cases[] = {
        {"header and short rows", "name,ticket,d1,d2\n駅前,1,160,180\n市役所前,2\n",
         {Expect{QStringLiteral("駅前"), 1, 160, 180, 0}, Expect{QStringLiteral("市役所前"), 2, 0, 0, 0}}},
        {"no header", "駅前,1,160\n", {Expect{QStringLiteral("駅前"), 1, 160, 0, 0}}},
        {"CR LF, BOM and a missing final line break", "\xEF\xBB\xBFname,ticket\r\n駅前,1,-1,2\r\nX,2",
         {Expect{QStringLiteral("駅前"), 1, -1, 2, 0}, Expect{QStringLiteral("X"), 2, 0, 0, 0}}},
        {"quoted comma, quote and line break", "\"中央,\"\"東\"\"\",3\n\"二\n行\",4\n",
         {Expect{QStringLiteral("中央,\"東\""), 3, 0, 0, 0}, Expect{QStringLiteral("二\n行"), 4, 0, 0, 0}}},
        {"empty fields are 0, spaces around numbers allowed", "駅前,, 160 ,\n",
         {Expect{QStringLiteral("駅前"), 0, 160, 0, 0}}},
        {"blank lines skipped, empty quoted name kept", "name,ticket\n\n\"\",5\n\n",
         {Expect{QString(), 5, 0, 0, 0}}},
        {"names keep their spaces and half-width kana", " ｼﾃｨﾎｰﾙ前 ,6\n", {Expect{QStringLiteral(" ｼﾃｨﾎｰﾙ前 "), 6, 0, 0, 0}}},
        {"limits of int16", "a,-32768,32767\n", {Expect{QStringLiteral("a"), -32768, 32767, 0, 0}}},
        {"question marks in a name", "?駅?,1\n", {Expect{QStringLiteral("?駅?"), 1, 0, 0, 0}}},
        {"signs and leading zeros", "a,+5,-0,00032767\n", {Expect{QStringLiteral("a"), 5, 0, 32767, 0}}},
        {"lone CR line breaks, a quote inside an unquoted name", "a\"b\",1\rc,2,3\r",
         {Expect{QStringLiteral("a\"b\""), 1, 0, 0, 0}, Expect{QStringLiteral("c"), 2, 3, 0, 0}}},
        {"header only", "name,ticket,d1\n", {}},
        {"empty text", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<StopRecord> out;
        QString error;
        ASSERT_TRUE(Hy3Csv::read(c.csv, out, 301, &error)) << error.toStdString();
        ASSERT_EQ(int(out.size()), c.records.size());
        for (int i = 0; i < c.records.size(); ++i) {
            EXPECT_EQ(out[std::size_t(i)].Chimei, c.records[i].name);
            EXPECT_EQ(out[std::size_t(i)].SeiriNum, c.records[i].seiri);
            EXPECT_EQ(out[std::size_t(i)].Data[1], c.records[i].d1);
            EXPECT_EQ(out[std::size_t(i)].Data[2], c.records[i].d2);
            EXPECT_EQ(out[std::size_t(i)].Data[150], c.records[i].d150);
        }
    }
}

// Multiples of 3, from 3 to 450, give each column its own value, so a skipped or swapped column
// shows. The last line has no line break, and the limit is left at its default.
TEST(Hy3Csv, ReadsAllOneHundredFiftyColumns)
{
    QByteArray row("x,7");
    for (int k = 1; k <= 150; ++k)
        row += "," + QByteArray::number(k * 3);
    std::vector<StopRecord> out;
    ASSERT_TRUE(Hy3Csv::read(row, out));
    ASSERT_EQ(out.size(), 1u);
    for (int k = 1; k <= 150; ++k)
        EXPECT_EQ(out[0].Data[std::size_t(k)], k * 3) << k;
}

TEST(Hy3Csv, RejectsBadInputNamingTheLine)
{
    // Two leading fields and 151 values, one more than the 150 columns a record can hold.
    QByteArray tooWide("a,1");
    for (int k = 1; k <= 151; ++k)
        tooWide += ",0";
    struct Case {
        const char* name;
        QByteArray csv;
        int maxStops;
        const char* expected;   // part of the message
    };
    const Case cases[] = {
        {"Shift_JIS text", QByteArray("name,ticket\n\x89\x77\x91\x4F,1\n"), 301, "line 2"},
        {"name Shift_JIS cannot hold", "name,ticket\n駅前,1\n€前,2\n", 301, "line 3"},
        {"a question mark beside a character Shift_JIS cannot hold", "?€,1\n", 301, "line 1"},
        {"value above int16", "a,1,32768\n", 301, "line 1, d1"},
        {"value below int16", "a,1\nb,1,0,-32769\n", 301, "line 2, d2"},
        {"ticket not a number", "a,x\n", 301, "line 1, ticket"},
        {"fraction", "a,1,160.5\n", 301, "line 1, d1"},
        {"a sign alone", "a,1,0,-\n", 301, "line 1, d2"},
        {"two signs", "a,+-1\n", 301, "line 1, ticket"},
        {"full-width digit", "a,1,１\n", 301, "line 1, d1"},
        {"hexadecimal", "a,1,0x10\n", 301, "line 1, d1"},
        {"too many fields", tooWide + "\n", 301, "line 1"},
        {"more stops than allowed", "name,ticket\na,1\nb,2\nc,3\n", 2, "line 4"},
        {"unclosed quote", "a,1\n\"b,2\nc,3\n", 301, "line 2"},
        {"text after a closing quote", "\"a\"b,1\n", 301, "line 1"},
        {"line count follows quoted line breaks", "\"a\nb\",1\nc,zz\n", 301, "line 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<StopRecord> out;
        QString error;
        EXPECT_FALSE(Hy3Csv::read(c.csv, out, c.maxStops, &error));
        // No rows may be left over, even when those before the bad line were fine.
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(error.contains(QLatin1String(c.expected))) << error.toStdString();
    }
}

// The default limit is inclusive: 301 stops are accepted, and the same text with one more row is
// refused.
TEST(Hy3Csv, AcceptsExactly301Stops)
{
    QByteArray csv;
    for (int i = 1; i <= 301; ++i)
        csv += "s" + QByteArray::number(i) + "," + QByteArray::number(i) + "\n";
    std::vector<StopRecord> out;
    EXPECT_TRUE(Hy3Csv::read(csv, out));
    EXPECT_EQ(out.size(), 301u);
    EXPECT_FALSE(Hy3Csv::read(csv + "s302,302\n", out));
}

// The user's edit cycle: dump a file to CSV and build it again gives the very same bytes.
TEST(Hy3Csv, FileToCsvToFileIsByteIdentical)
{
    // These names need care on the way through CSV: a comma with quotes, spaces at both ends, and
    // single-byte and double-byte characters mixed. The data k * 7 - 500 runs from -493 to 550, so
    // both signs occur.
    const QByteArray files[] = {
        fileOf(3, {stopA(), stopB(), stopC()}),
        fileOf(0, {}),
        fileOf(4, {recordBytes(QByteArray("\x92\x86\x89\x9B,\"\x93\x8C\"\x8C\xFB"),   // 中央,"東"口
                               5, [](int k) { return k * 7 - 500; }),
                   recordBytes(QByteArray("No.3\x83\x51\x81\x5B\x83\x67"), 6, [](int k) { return k % 2 ? -1 : 620; }),
                   recordBytes(QByteArray(" \xB6\xDE "), 7, [](int) { return 0; }),
                   recordBytes(QByteArray("JR\x89\x77\x93\x8C\x8C\xFB"), -32768, [](int) { return 32767; })}),
    };
    for (const QByteArray& file : files) {
        Hy3Contents contents;
        ASSERT_TRUE(readBytes(file, contents));
        // A truncated file would be filled up with empty values on reading and could not come back
        // identical.
        ASSERT_FALSE(contents.truncated);
        const QByteArray csv = Hy3Csv::write(contents.records);
        std::vector<StopRecord> back;
        QString error;
        ASSERT_TRUE(Hy3Csv::read(csv, back, 301, &error)) << error.toStdString();
        bool ok = false;
        // Compared as hex so that a difference shows up as readable digits.
        EXPECT_EQ(writeBytes(back, &ok).toHex(), file.toHex());
        EXPECT_TRUE(ok);
    }
}

} // namespace

// --- bundled samples and the fd-data tool -------------------------------------------------------

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/Cp932.h"

namespace {

const QString kSamples = QStringLiteral(FD_SOURCE_DIR "/samples/data");

// A file that cannot be opened gives an empty array, the same as an empty file, so callers must
// not take two equal results alone as proof that the files exist.
QByteArray slurp(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList sampleSources(bool announcements)
{
    QStringList out;
    const QStringList all = QDir(kSamples + QStringLiteral("/src")).entryList({QStringLiteral("*.csv")}, QDir::Files);
    // The suffix sorts the sources into two groups: 12tp.csv is returned for true, 12.csv for
    // false.
    for (const QString& f : all)
        if (f.endsWith(QStringLiteral("tp.csv")) == announcements)
            out << f;
    return out;
}

// A generated file that was not rebuilt after its source changed would ship stale data.
TEST(Hy3Samples, FareFilesAreBuiltFromTheirSources)
{
    const QStringList sources = sampleSources(false);
    // Without this check, a missing or moved directory would leave the loop empty and the test
    // would pass without comparing anything.
    ASSERT_GE(sources.size(), 4);
    for (const QString& name : sources) {
        SCOPED_TRACE(name.toStdString());
        std::vector<StopRecord> records;
        QString error;
        ASSERT_TRUE(Hy3Csv::read(slurp(kSamples + QStringLiteral("/src/") + name), records, 301, &error))
            << error.toStdString();
        // Cuts off ".csv", so the source 12.csv is compared with 12.hy3.
        const QString route = name.chopped(4);
        EXPECT_EQ(writeBytes(records).toHex(), slurp(kSamples + u'/' + route + QStringLiteral(".hy3")).toHex());

        // Every route must leave a start section to enter, and fares must fit the three fare digits
        // even when doubled at night.
        EXPECT_GE(records.size(), 2u);
        // Looks at columns 1 to 6 only. The highest value that passes is 499, doubled to 998; 500
        // would give 1000.
        for (const StopRecord& r : records)
            for (int k = 1; k <= 6; ++k)
                EXPECT_LE(2 * r.Data[std::size_t(k)], 999) << r.Chimei.toStdString();
    }
}

TEST(Hy3Samples, AnnouncementFilesAreShiftJisWithCrLfAndThreeFields)
{
    const QStringList sources = sampleSources(true);
    ASSERT_GE(sources.size(), 4);
    // A quoted name that is not empty and has no comma or quote in it, then 0 or 1, then a digit
    // from 0 to 3, with nothing after it.
    const QRegularExpression line(QStringLiteral("^\"[^\",]+\",[01],[0-3]$"));
    for (const QString& name : sources) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray sjis = slurp(kSamples + u'/' + name);
        ASSERT_FALSE(sjis.isEmpty());
        ASSERT_TRUE(sjis.endsWith("\r\n"));
        EXPECT_EQ(sjis.count("\r\n"), sjis.count('\n'));   // no bare LF
        const QString text = Cp932::decode(sjis);
        EXPECT_EQ(Cp932::encode(text), sjis);                 // nothing lost or replaced
        QString fromSource = QString::fromUtf8(slurp(kSamples + QStringLiteral("/src/") + name));
        // Works on a copy, because the split below still needs the CR LF breaks in text. The UTF-8
        // source has to use bare line feeds for the two to match.
        EXPECT_EQ(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), fromSource);
        const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        EXPECT_GE(lines.size(), 3);
        for (const QString& l : lines)
            EXPECT_TRUE(line.match(l).hasMatch()) << l.toStdString();
    }
}

// The tool itself, when it has been built in this build tree.
class FdDataTool : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the tests can rely on
    // the program and the directory being there.
    void SetUp() override
    {
        program_ = QStringLiteral(FD_BINARY_DIR "/tools/fd-data");
        if (!QFile::exists(program_))
            GTEST_SKIP() << "fd-data is not built";
        ASSERT_TRUE(dir_.isValid());
    }

    // Gives the tool's exit code, or -1 if it did not start, ran longer than 30 seconds or
    // crashed. No test expects -1, so these cases always show as failures. On a timeout, the
    // QProcess destructor kills the child.
    int run(const QStringList& args, QByteArray* out = nullptr, QByteArray* err = nullptr)
    {
        QProcess p;
        p.start(program_, args);
        if (!p.waitForFinished(30000))
            return -1;
        if (out)
            *out = p.readAllStandardOutput();
        if (err)
            *err = p.readAllStandardError();
        // After a crash exitCode() has no meaning, so the exit status is asked first.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // The file is closed when f goes out of scope, so its content is on disk before a test hands
    // the path to the tool.
    QString file(const QString& name, const QByteArray& content)
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }

    QString program_;
    // Each test gets its own fixture object and so its own directory, which is removed together
    // with it.
    QTemporaryDir dir_;
};

TEST_F(FdDataTool, DumpThenBuildGivesTheSameBytes)
{
    for (const QString& route : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("12")}) {
        SCOPED_TRACE(route.toStdString());
        const QString original = kSamples + u'/' + route + QStringLiteral(".hy3");
        QByteArray csv;
        ASSERT_EQ(run({QStringLiteral("dump"), original}, &csv), 0);
        const QString csvPath = file(route + QStringLiteral(".csv"), csv);
        // The rebuilt file goes into the temporary directory, so the sample itself stays
        // untouched.
        const QString rebuilt = dir_.filePath(route + QStringLiteral(".hy3"));
        ASSERT_EQ(run({QStringLiteral("build"), csvPath, QStringLiteral("-o"), rebuilt}), 0);
        EXPECT_EQ(slurp(rebuilt), slurp(original));
    }
}

TEST_F(FdDataTool, EverySampleRouteChecksClean)
{
    const QStringList routes = QDir(kSamples).entryList({QStringLiteral("*.hy3")}, QDir::Files);
    ASSERT_GE(routes.size(), 4);
    for (const QString& route : routes) {
        SCOPED_TRACE(route.toStdString());
        QByteArray err;
        // Exit code 0 also means no warnings, since the tool returns 1 for a name that the panel
        // merely splits.
        EXPECT_EQ(run({QStringLiteral("check"), kSamples + u'/' + route}, nullptr, &err), 0) << err.toStdString();
    }
}

TEST_F(FdDataTool, ExitCodesAndMessages)
{
    const QByteArray good = fileOf(3, {stopA(), stopB(), stopC()});
    struct Case {
        const char* name;
        QStringList args;
        int code;
        const char* stderrHas;
    };
    const QString ok = file(QStringLiteral("ok.hy3"), good);
    // 500 bytes cover the count, the 308 bytes of stop 1 and 190 of the 304 bytes of stop 2.
    const QString cut = file(QStringLiteral("cut.hy3"), good.left(500));
    const QString zero = file(QStringLiteral("zero.hy3"), le16(0));
    const QString one = file(QStringLiteral("one.hy3"), fileOf(1, {stopA()}));
    const QString odd = file(QStringLiteral("odd.hy3"), fileOf(2, {stopA(), recordBytes("\x82", 2, [](int) { return 0; })}));
    // ABC takes three single bytes, so each of the double-byte characters after it starts at an
    // odd offset.
    const QString split = file(QStringLiteral("split.hy3"),
                               fileOf(2, {stopA(), recordBytes(Cp932::encode(QStringLiteral("ABCモール")), 2,
                                                               [](int) { return 0; })}));
    const QString badCsv = file(QStringLiteral("bad.csv"), "name,ticket\n駅前,1\n市役所前,2,70000\n");
    const QString out = dir_.filePath(QStringLiteral("out.hy3"));
    // The codes fall into three groups: 0 for success, 1 for a file or table whose content is at
    // fault, 2 for a wrong call or a file that cannot be opened. A truncated dump gives 1, as does
    // a check that only warns.
    const Case cases[] = {
        {"check ok", {QStringLiteral("check"), ok}, 0, ""},
        {"check truncated", {QStringLiteral("check"), cut}, 1, "ends inside stop 2 of 3"},
        {"check count 0", {QStringLiteral("check"), zero}, 1, "count is 0"},
        {"check single stop", {QStringLiteral("check"), one}, 1, "no start section"},
        {"check unclean name", {QStringLiteral("check"), odd}, 1, "stop 2"},
        {"check name the panel splits", {QStringLiteral("check"), split}, 1,
         "warning: stop 2 \"ABCモール\": the stop-name display cuts \"モ\", \"ー\", \"ル\" in two"},
        {"dump truncated still dumps", {QStringLiteral("dump"), cut}, 1, "ends inside"},
        {"check missing file", {QStringLiteral("check"), dir_.filePath(QStringLiteral("none.hy3"))}, 2, "cannot open"},
        {"build bad value", {QStringLiteral("build"), badCsv, QStringLiteral("-o"), out}, 1, "line 3, d1"},
        {"build without output", {QStringLiteral("build"), badCsv}, 2, "-o"},
        {"unknown command", {QStringLiteral("frobnicate")}, 2, "unknown command"},
        {"dump-settings of a fare file", {QStringLiteral("dump-settings"), ok}, 1, "runs past the end"},
        {"help", {QStringLiteral("check"), QStringLiteral("--help")}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray err;
        EXPECT_EQ(run(c.args, nullptr, &err), c.code);
        EXPECT_TRUE(err.contains(c.stderrHas)) << err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(out));   // a rejected build writes nothing
}

} // namespace
