// Arbitrary bytes as an announcement data file, read from memory and from a device.
// The lines counted are the file's, or the file's without its blank lines at the
// end when that version reads.
#include <QBuffer>

#include "FuzzSupport.h"
#include "sound/TapeCsvReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TapeCsvResult result = TapeCsvReader::read(bytes);

    const QByteArray trimmed = TapeCsvReader::withoutTrailingBlankLines(bytes);
    FD_FUZZ_CHECK(trimmed.size() <= bytes.size() && bytes.startsWith(trimmed));
    if (result.status == TapeCsvResult::Status::TooLarge)
        FD_FUZZ_CHECK(result.lineCount == 0 && result.items.empty());
    else if (result.lineCount != TapeCsvReader::countLines(bytes))
        FD_FUZZ_CHECK(result.ok() && result.lineCount == TapeCsvReader::countLines(trimmed));
    FD_FUZZ_CHECK(result.lineCount >= 0 && result.lineCount <= qsizetype(size));
    if (result.status == TapeCsvResult::Status::NoLines || result.status == TapeCsvResult::Status::TooLarge)
        FD_FUZZ_CHECK(result.lineCount == 0 && result.items.empty());
    else
        FD_FUZZ_CHECK(result.items.size() == std::size_t(result.lineCount));

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const TapeCsvResult fromDevice = TapeCsvReader::read(buffer);
    FD_FUZZ_CHECK(fromDevice.status == result.status);
    FD_FUZZ_CHECK(fromDevice.items.size() == result.items.size());
    for (std::size_t i = 0; i < result.items.size(); ++i) {
        FD_FUZZ_CHECK(fromDevice.items[i].Text == result.items[i].Text);
        FD_FUZZ_CHECK(fromDevice.items[i].StepFlag == result.items[i].StepFlag);
        FD_FUZZ_CHECK(fromDevice.items[i].SoundFlag == result.items[i].SoundFlag);
    }
    return 0;
}
