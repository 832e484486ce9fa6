// Arbitrary bytes as a fare data file. What reads in full writes back and reads
// again to the same records.
#include <QBuffer>

#include "FuzzSupport.h"
#include "core/Cp932.h"
#include "core/Hy3File.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    // The table size the caller asks for: the usual 301 most of the time.
    const std::uint8_t sel = input.take<std::uint8_t>();
    const int maxRecords = sel < 0xF0 ? FareTable::kRows : sel - 0xF0;

    QByteArray bytes = input.rest();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Hy3Contents contents;
    contents.keepRawNames = (sel & 1) != 0;
    const bool ok = Hy3File::read(buffer, contents, maxRecords);
    FD_FUZZ_CHECK(ok);   // a memory buffer never reports an error

    const std::size_t expected = contents.count <= 0 ? 0 : std::size_t(std::min<int>(contents.count, maxRecords));
    FD_FUZZ_CHECK(contents.records.size() == expected);
    FD_FUZZ_CHECK(contents.completeRecords >= 0 && std::size_t(contents.completeRecords) <= expected);
    FD_FUZZ_CHECK(contents.truncated || std::size_t(contents.completeRecords) == expected);
    if (contents.keepRawNames) {
        FD_FUZZ_CHECK(contents.rawNames.size() == contents.records.size());
        for (const QByteArray& raw : contents.rawNames)
            (void)Hy3File::nameRoundTrips(raw);
    }

    // The records past the end of the input are all alike (empty); writing back the
    // ones read and the first of those is as thorough, and keeps each run short when
    // a few bytes claim a table of 301.
    const std::size_t kept = std::min<std::size_t>(contents.records.size(), std::size_t(contents.completeRecords) + 1);
    const std::vector<StopRecord> read(contents.records.begin(), contents.records.begin() + std::ptrdiff_t(kept));

    // Decoded names always encode; only a name grown past 65535 bytes (an invalid byte
    // becomes a two-byte "・") may refuse to be written.
    bool fits = true;
    for (const StopRecord& r : read)
        fits = fits && Cp932::encode(r.Chimei).size() <= 65535;
    QByteArray again;
    QBuffer out(&again);
    out.open(QIODevice::WriteOnly);
    const bool written = Hy3File::write(out, read);
    FD_FUZZ_CHECK(written == fits);
    if (written) {
        out.close();
        QBuffer in(&again);
        in.open(QIODevice::ReadOnly);
        Hy3Contents reread;
        FD_FUZZ_CHECK(Hy3File::read(in, reread, maxRecords));
        FD_FUZZ_CHECK(!reread.truncated);
        FD_FUZZ_CHECK(reread.records == read);
    }

    // The CSV form is fuzz_hy3_csv's: its round trip of 150 fields a record took three
    // quarters of each run here, for names and values that target reaches as well.
    return 0;
}
