// Arbitrary bytes as the CSV form of a fare data file. What parses writes back
// to CSV and to the binary form and reads again to the same records.
#include <QBuffer>
#include <algorithm>

#include "FuzzSupport.h"
#include "core/Cp932.h"
#include "core/Hy3File.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray csv(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<StopRecord> records;
    QString error;
    if (!Hy3Csv::read(csv, records, FareTable::kRows, &error)) {
        FD_FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    FD_FUZZ_CHECK(records.size() <= std::size_t(FareTable::kRows));

    // The CSV form of a record is written and read on its own, 152 fields whatever the input
    // held, so a few bytes a row made 150 times the work: the round trip takes the first records
    // and the last. The whole table still goes through the binary form below, and every row of
    // the input through the reader above.
    constexpr std::size_t kCsvRoundTrip = 8;
    std::vector<StopRecord> some(records.begin(), records.begin() + std::ptrdiff_t(std::min(records.size(), kCsvRoundTrip - 1)));
    if (records.size() >= kCsvRoundTrip)
        some.push_back(records.back());
    std::vector<StopRecord> again;
    FD_FUZZ_CHECK(Hy3Csv::read(Hy3Csv::write(some), again, FareTable::kRows, &error));
    FD_FUZZ_CHECK(again == some);

    // Every name parsed is one the code page holds; at most 8192 input bytes keep it short.
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    const bool written = Hy3File::write(out, records);
    FD_FUZZ_CHECK(written);
    {
        out.close();
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        Hy3Contents contents;
        FD_FUZZ_CHECK(Hy3File::read(in, contents));
        FD_FUZZ_CHECK(!contents.truncated);
        // Names come back as the code page spells them (U+301C as U+FF5E and the like).
        std::vector<StopRecord> stored = records;
        for (StopRecord& r : stored)
            r.Chimei = Cp932::decode(Cp932::encode(r.Chimei));
        FD_FUZZ_CHECK(contents.records == stored);
    }
    return 0;
}
