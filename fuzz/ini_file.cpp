// Arbitrary bytes as a settings file: read, written again, and pushed into the
// settings store and the fare digits' format the way start-up does.
#include <QBuffer>
#include <algorithm>
#include <array>
#include <vector>

#include "FuzzSupport.h"
#include "controls/digit/DegitLimits.h"
#include "controls/digit/DegitText.h"
#include "settings/IniFile.h"
#include "settings/IniSnapshot.h"
#include "settings/SettingsStore.h"

namespace {

IniFile::Status readBytes(QByteArray bytes, IniSnapshot& snapshot)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return IniFile::read(buffer, snapshot);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    IniSnapshot snapshot;
    const IniFile::Status status = readBytes(bytes, snapshot);
    FD_FUZZ_CHECK(status != IniFile::Status::IoError);
    (void)IniFile::errorNumber(status);

    // Whatever was read writes out in full, and that file reads back to itself.
    const QByteArray written = IniFile::encode(snapshot);
    FD_FUZZ_CHECK(written.size() >= IniFile::kEmptyTextsSize);
    IniSnapshot reread;
    FD_FUZZ_CHECK(readBytes(written, reread) == IniFile::Status::Ok);
    FD_FUZZ_CHECK(IniFile::encode(reread) == written);

    // Values brought into range stay where they were brought.
    SettingsStore store;
    SetOptionInfo(snapshot, store);
    IniSnapshot fitted;
    GetOptionInfo(store, fitted);
    SettingsStore again;
    SetOptionInfo(fitted, again);
    FD_FUZZ_CHECK(GetOptionInfo(again) == fitted.options);

    // Each distinct fitted format is shown once: the columns of a file mostly share one.
    std::vector<std::array<int, 4>> shown;
    for (const DigitColumnFormat& f : snapshot.digits) {
        for (const int keta : {1, 4, DegitLimits::kMaxKeta}) {
            DegitText::Settings s;
            s.keta = keta;
            s.zeroMode = DegitLimits::fitZeroMode(f.ZeroMode);
            s.shift = DegitLimits::fitShift(f.Shift, keta);
            s.fillZero = DegitLimits::fitFillZero(f.FillZero, keta);
            const std::array<int, 4> key{s.keta, s.zeroMode, s.shift, s.fillZero};
            if (std::find(shown.begin(), shown.end(), key) != shown.end())
                continue;
            shown.push_back(key);
            for (const QVariant& value : {QVariant(), QVariant(0), QVariant(-1), QVariant(1234567),
                                          QVariant(QStringLiteral("-00"))}) {
                const QString shown = DegitText::visible(value, s);
                FD_FUZZ_CHECK(shown.size() <= keta);
            }
        }
    }
    return 0;
}
