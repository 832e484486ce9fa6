// Reading a full fare data file (301 stops), as route setting does. Target: at most 1 ms.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include "core/Hy3File.h"

namespace {

// Builds the records in memory and encodes them with Hy3File::write, so both benchmarks read the
// same bytes.
QByteArray fullRoute()
{
    std::vector<StopRecord> records(FareTable::kRows);
    for (int i = 0; i < FareTable::kRows; ++i) {
        StopRecord& r = records[std::size_t(i)];
        r.Chimei = QStringLiteral("国際展示場正門前ロータリー%1").arg(i + 1);
        r.SeiriNum = std::int16_t(i + 1);
        // Columns count from 1, so element 0 keeps its default. The fares run from 160 to 620 in
        // tens: stop 0, column 1 gets 160 + 10 * 1 = 170.
        for (int k = 1; k <= FareTable::kColumns; ++k)
            r.Data[std::size_t(k)] = std::int16_t(160 + 10 * ((i + k) % 47));
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    Hy3File::write(buf, records);
    return bytes;
}

void BM_ReadFromMemory(benchmark::State& state)
{
    QByteArray bytes = fullRoute();
    for (auto _ : state) {
        // QBuffer works on bytes itself, which must outlive it; a new buffer per pass starts
        // reading at the beginning again.
        QBuffer buf(&bytes);
        buf.open(QIODevice::ReadOnly);
        Hy3Contents contents;
        // A read that succeeds with fewer or more than 301 records counts as a failure too.
        if (!Hy3File::read(buf, contents) || contents.records.size() != std::size_t(FareTable::kRows))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(contents.records.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ReadFromMemory)->Unit(benchmark::kMicrosecond);

void BM_ReadFromFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("301.hy3"));
    {
        // The inner block closes the file, so everything is written out before the first timed
        // read.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(fullRoute());
    }
    for (auto _ : state) {
        // Opening and closing the file belong to the measured time here.
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        Hy3Contents contents;
        if (!Hy3File::read(file, contents) || contents.records.size() != std::size_t(FareTable::kRows))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(contents.records.data());
    }
}
BENCHMARK(BM_ReadFromFile)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
