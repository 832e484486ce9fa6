// Arbitrary bytes as a table of a GTFS feed, as readings.csv, and as an announcement
// cut into the lines speech is given.
#include "FuzzSupport.h"
#include "gtfs/GtfsCsv.h"
#include "sound/SpeechReadings.h"
#include "sound/SpeechSentences.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // Both ways a table is read; a field never outgrows the cap, rows come in line order.
    for (const auto encoding : {GtfsCsvReader::Encoding::Utf8, GtfsCsvReader::Encoding::Cp932}) {
        GtfsBufferSource source(bytes);
        GtfsCsvReader csv(source, QStringLiteral("t.txt"), encoding);
        if (!csv.readHeader())
            continue;
        std::size_t rows = 0;
        int lastLine = 0;
        while (csv.next()) {
            ++rows;
            FD_FUZZ_CHECK(csv.line() > lastLine);
            lastLine = csv.line();
            for (int c = -1; c <= int(csv.header().size()) + 1; ++c) {
                FD_FUZZ_CHECK(csv.field(c).size() <= std::size_t(GtfsCsvReader::kMaxFieldBytes)
                              || encoding == GtfsCsvReader::Encoding::Cp932);
                if (encoding == GtfsCsvReader::Encoding::Utf8 || !csv.failed())
                    FD_FUZZ_CHECK(gtfsIsUtf8(csv.field(c)));
            }
        }
        FD_FUZZ_CHECK(rows <= size);
        FD_FUZZ_CHECK(!csv.notUtf8() || encoding == GtfsCsvReader::Encoding::Utf8);
        if (!csv.header().empty())
            FD_FUZZ_CHECK(csv.column(csv.header().front()) == 0);
    }

    const SpeechReadings readings = SpeechReadings::parse(bytes);
    FD_FUZZ_CHECK(readings.size() <= SpeechReadings::kMaxEntries);
    const QString text = QString::fromUtf8(bytes);
    const QString spoken = readings.apply(text);
    FD_FUZZ_CHECK(readings.size() > 0 || spoken == text);

    constexpr int kLimit = 64;  // small, so the cuts at pauses and inside runs are reached
    QString kept;
    for (const QString& line : SpeechSentences::split(text, kLimit)) {
        FD_FUZZ_CHECK(!line.isEmpty());
        FD_FUZZ_CHECK(line.toUtf8().size() <= kLimit);
        kept += line;
    }
    // Nothing but white space and line ends is lost, and nothing is reordered: the two texts
    // compared with their white space skipped.
    const auto sameVisible = [](const QString& a, const QString& b) {
        qsizetype i = 0, j = 0;
        for (;;) {
            while (i < a.size() && a[i].isSpace())
                ++i;
            while (j < b.size() && b[j].isSpace())
                ++j;
            if (i == a.size() || j == b.size())
                return i == a.size() && j == b.size();
            if (a[i] != b[j])
                return false;
            ++i;
            ++j;
        }
    };
    FD_FUZZ_CHECK(sameVisible(kept, text));
    return 0;
}
