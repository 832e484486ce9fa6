// Arbitrary bytes as a user panel picture (BMP, GIF, JPEG or any format Qt
// reads), loaded through the size limit: a picture comes back only within it,
// and every failure is one of the errors the console shows.
#include <QBuffer>
#include <QGuiApplication>

#include "FuzzSupport.h"
#include "panel/PanelPicture.h"

namespace {

// The program allows 256 MB; a small limit keeps every input fast while the
// same checks run.
constexpr int kFuzzMegabytes = 8;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startQt<QGuiApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const PanelPicture::Result r = PanelPicture::load(buffer, kFuzzMegabytes);
    FD_FUZZ_CHECK(r.error == 0 || r.error == PanelPicture::kTooLargeError || r.error == 481);
    if (r.error == 0) {
        FD_FUZZ_CHECK(!r.image.isNull());
        FD_FUZZ_CHECK(!PanelPicture::tooLarge(r.image.size(), kFuzzMegabytes));
    } else {
        FD_FUZZ_CHECK(r.image.isNull());
        FD_FUZZ_CHECK(!PanelPicture::errorMessage(r).isEmpty());
    }
    if (r.error == PanelPicture::kTooLargeError)
        FD_FUZZ_CHECK(PanelPicture::tooLarge(r.size, kFuzzMegabytes));
    return 0;
}
