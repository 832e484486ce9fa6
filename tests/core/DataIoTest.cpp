/*
 * Checks how DataIo loads a route file: which record counts and start sections are accepted, which
 * message each refusal gives, and what is left in the table afterwards. Each test builds its file
 * in memory, writes it to a temporary directory and passes the path to LoadFareFile. StartSection
 * must be set before the load, because the load checks it against the record count. Rows of the
 * table count from 1.
 */
#include "core/DataIo.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include "core/Cp932.h"

namespace {

// A .hy3 file built byte by byte, independent of the codec under test.
QByteArray hy3(int count, const std::vector<QString>& names, int extraBytesCut = 0)
{
    // The layout is a 16-bit count, then per record a name length in bytes, the CP932 name, one
    // number and 150 values, all little-endian. The count is written as given and need not match
    // the names, which lets tests forge headers; extraBytesCut trims the end of the file.
    QByteArray out;
    auto put16 = [&](int v) {
        char b[2];
        qToLittleEndian<qint16>(qint16(v), b);
        out.append(b, 2);
    };
    put16(count);
    int n = 0;
    for (const QString& name : names) {
        const QByteArray bytes = Cp932::encode(name);
        put16(int(bytes.size()));
        out.append(bytes);
        put16(100 + n);                     // SeiriNum
        // Value 1 differs from record to record and the others equal their own index, so a read
        // that slips by a field or a record shows up.
        for (int k = 1; k <= 150; ++k)
            put16(k == 1 ? 200 + n : k);
        ++n;
    }
    out.chop(extraBytesCut);
    return out;
}

std::vector<QString> names(int n)
{
    std::vector<QString> v;
    for (int i = 1; i <= n; ++i)
        v.push_back(QStringLiteral("停留所%1").arg(i));
    return v;
}

class DataIoTest : public ::testing::Test {
protected:
    QString write(const QByteArray& bytes)
    {
        // The running number gives each write in a test its own file, so a second load never reads
        // a replaced one.
        const QString path = dir.filePath(QStringLiteral("r%1.hy3").arg(files++));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir;
    int files = 0;
};

const QString kMissing = QStringLiteral("指定した系統のデータがありません...");
const QString kZero = QStringLiteral("指定した系統はデータの数が0(未登録)の可能性があります...");

} // namespace

TEST_F(DataIoTest, CountAndSectionDecideWhetherARouteLoads)
{
    const QString sectionMessage =
        QStringLiteral("指定した区間はデータの数よりも多いです...\r\n  解決法：正しい区間を入力して下さい.");
    // A section loads only if it is below the record count: with five records, 4 passes and 5 does
    // not. A count of 0 has its own message, while -3 falls under the section check.
    struct Row {
        const char* name;
        QByteArray file;
        int section;
        bool ok;
        QString message;
        int currentIndex;
    } rows[] = {
        {"five, section 4", hy3(5, names(5)), 4, true, {}, 3},
        {"five, section 1", hy3(5, names(5)), 1, true, {}, 0},
        {"five, section 5", hy3(5, names(5)), 5, false, sectionMessage, -1},
        {"one record", hy3(1, names(1)), 1, false, sectionMessage, -1},
        {"zero count", hy3(0, {}), 1, false, kZero, -1},
        {"empty file", QByteArray(), 1, false, kZero, -1},
        {"negative count", hy3(-3, {}), 1, false, sectionMessage, -1},
        {"302 records", hy3(302, {}), 1, false, QStringLiteral("インデックスが有効範囲にありません。"), -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        DataIo io;
        io.StartSection = std::int16_t(r.section);
        // Preset to a value no successful row expects, so that a refused load can be seen to leave
        // it alone. Success sets it to the section minus 1.
        io.CurrentIndex = -1;
        const DataIo::LoadResult res = io.LoadFareFile(write(r.file));
        EXPECT_EQ(res.ok, r.ok);
        EXPECT_EQ(res.message, r.message);
        EXPECT_EQ(io.CurrentIndex, r.currentIndex);
    }
}

TEST_F(DataIoTest, MissingFileChangesNothing)
{
    DataIo io;
    io.StartSection = 1;
    ASSERT_TRUE(io.LoadFareFile(write(hy3(3, names(3)))).ok);
    const DataIo::LoadResult r = io.LoadFareFile(dir.filePath(QStringLiteral("none.hy3")));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, kMissing);
    // Looking for a missing file must not create it.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.hy3"))));
    EXPECT_EQ(io.RecordCount, 3);
    EXPECT_EQ(io.Table(3).Chimei, QStringLiteral("停留所3"));
}

TEST_F(DataIoTest, ANewRouteReplacesTheWholeTable)
{
    DataIo io;
    io.StartSection = 1;
    ASSERT_TRUE(io.LoadFareFile(write(hy3(10, names(10)))).ok);
    ASSERT_TRUE(io.LoadFareFile(write(hy3(3, {QString(), QStringLiteral("駅前"), QStringLiteral("ｼﾃｨ")}))).ok);
    EXPECT_EQ(io.RecordCount, 3);
    EXPECT_EQ(io.Table(1).Chimei, QString());
    EXPECT_EQ(io.Table(2).Chimei, QStringLiteral("駅前"));
    EXPECT_EQ(io.Table(3).Chimei, QStringLiteral("ｼﾃｨ"));
    EXPECT_EQ(io.Table(2).SeiriNum, 101);
    // Row 2 is the second record, built with n = 1, hence 101 and 201. Rows 4 to 10 held data from
    // the longer route, so the loop below catches leftovers.
    EXPECT_EQ(io.Table(2).Data[1], 201);
    EXPECT_EQ(io.Table(2).Data[150], 150);
    for (int row = 4; row <= 301; ++row) {
        ASSERT_EQ(io.Table(row).Chimei, QString()) << row;
        ASSERT_EQ(io.Table(row).Data[1], 0) << row;
    }
}

TEST_F(DataIoTest, ATruncatedFileReadsTheMissingStopsAsEmpty)
{
    DataIo io;
    io.StartSection = 1;
    // The header promises 4 records but only 3 follow, the third short of its last 50 values. The
    // load still succeeds and keeps the promised count, with row 4 empty.
    const DataIo::LoadResult r = io.LoadFareFile(write(hy3(4, names(3), 100)));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(io.RecordCount, 4);
    EXPECT_EQ(io.Table(2).Chimei, QStringLiteral("停留所2"));
    EXPECT_EQ(io.Table(4).Chimei, QString());
    EXPECT_EQ(io.lastRow(), 4);
}
