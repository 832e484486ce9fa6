// Arbitrary bytes as a table of a GTFS feed, as readings.csv, and as an announcement
// cut into the lines speech is given.
#include "FuzzSupport.h"
#include "gtfs/GtfsCsv.h"
#include "sound/SpeechReadings.h"
#include "sound/SpeechSentences.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const GtfsCsv csv(bytes);
    FD_FUZZ_CHECK(csv.rows() <= size);
    std::size_t fieldBytes = 0;
    int lastLine = 0;
    for (std::size_t r = 0; r < csv.rows(); ++r) {
        FD_FUZZ_CHECK(csv.line(r) > lastLine);
        lastLine = csv.line(r);
        for (int c = -1; c <= int(csv.header().size()) + 1; ++c)
            fieldBytes += csv.field(r, c).size();
    }
    FD_FUZZ_CHECK(fieldBytes <= size * std::size_t(csv.header().size() + 3));
    if (!csv.header().empty())
        FD_FUZZ_CHECK(csv.column(csv.header().front()) == 0);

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
