/*
 * Loads a fare data file for a chosen route and start section into the in-memory table. LoadRoute
 * sets the start section first, because LoadFareFile checks the file's stop count against it; a
 * rejection returns before the table or the counters are written. lastRow then bounds the rows in
 * use by the stop count.
 */
#include "core/DataIo.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "core/Hy3File.h"

namespace {

const QString kZeroCount = QStringLiteral("指定した系統はデータの数が0(未登録)の可能性があります...");
const QString kSectionTooLarge =
    QStringLiteral("指定した区間はデータの数よりも多いです...\r\n  解決法：正しい区間を入力して下さい.");
const QString kTooManyRecords = QStringLiteral("インデックスが有効範囲にありません。");

} // namespace

QString DataIo::missingFileMessage()
{
    return QStringLiteral("指定した系統のデータがありません...");
}

DataIo::LoadResult DataIo::LoadFareFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {false, missingFileMessage()};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {false, QStringLiteral("ファイルを開けません：%1").arg(file.errorString())};

    Hy3Contents contents;
    QString error;
    if (!Hy3File::read(file, contents, FareTable::kRows, &error))
        return {false, error.isEmpty() ? QStringLiteral("ファイルを読み込めません。") : error};

    const int n = contents.count;
    if (n == 0)
        return {false, kZeroCount};
    // A route of 10 stops accepts sections up to 9: for section 10, 9 < 10 rejects the file.
    if (n - 1 < StartSection)   // also every negative count
        return {false, kSectionTooLarge};
    // The table holds 301 rows; a longer route is rejected before anything changes.
    if (n > FareTable::kRows)
        return {false, kTooManyRecords};

    RecordCount = std::int16_t(n);
    CurrentIndex = std::int16_t(StartSection - 1);
    // Cleared first, so rows past n keep nothing of a longer route loaded before.
    Table.ClearTableData();
    for (int e = 1; e <= n && std::size_t(e) <= contents.records.size(); ++e)
        Table(e) = contents.records[std::size_t(e - 1)];
    return {true, {}};
}

DataIo::LoadResult DataIo::LoadRoute(const QString& path, const QString& routeText, std::int16_t startSection)
{
    // Keep the old section: LoadFareFile reads the member, and a rejected entry must put it back.
    const std::int16_t shown = StartSection;
    StartSection = startSection;
    LoadResult r = LoadFareFile(path);
    if (r.ok)
        RouteText = routeText;
    else
        StartSection = shown;
    return r;
}

int DataIo::lastRow() const
{
    return std::clamp<int>(RecordCount, 0, FareTable::kRows);
}
