// Arbitrary bytes as a readings.csv. What it keeps stays within its limits, writes back
// to a file that reads to the same entries, and a text without any written form in it
// is spoken as it stands.
#include "FuzzSupport.h"
#include "sound/SpeechReadings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto entries = SpeechReadings::entries(bytes);
    const SpeechReadings readings = SpeechReadings::parse(bytes);
    FD_FUZZ_CHECK(readings.size() <= SpeechReadings::kMaxEntries);
    FD_FUZZ_CHECK(std::size_t(readings.size()) <= entries.size());
    for (const auto& [written, reading] : entries)
        FD_FUZZ_CHECK(!written.isEmpty() && !reading.isEmpty());

    const QByteArray again = SpeechReadings::write(entries);
    FD_FUZZ_CHECK(SpeechReadings::entries(again) == entries);

    // The first entry is always kept, and nothing matches a longer stretch of its own text.
    if (!entries.empty())
        FD_FUZZ_CHECK(readings.apply(entries.front().first) == entries.front().second);
    const QString plain = QStringLiteral("次は、終点です。");
    bool mentioned = false;
    for (const auto& [written, reading] : entries)
        mentioned = mentioned || plain.contains(written);
    if (!mentioned)
        FD_FUZZ_CHECK(readings.apply(plain) == plain);
    return 0;
}
