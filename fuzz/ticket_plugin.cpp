// Arbitrary bytes as a ticket plug-in. What the reader accepts is drawn, with
// ordinary and extreme ticket values, into a picture that clips it.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include "FuzzSupport.h"
#include "preview/TicketPluginReader.h"
#include "preview/TicketRenderer.h"

// Qt starts once, before the first input, because drawing text needs a running QGuiApplication.
// Each input is then parsed from memory and through a device, and the two must agree on whether it
// is accepted. An accepted plug-in has its size and drawing order checked, then is drawn twice
// into one picture with different ticket values.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startQt<QGuiApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TicketPluginReadResult result = TicketPluginReader::parse(bytes);

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const TicketPluginReadResult fromDevice = TicketPluginReader::read(buffer);
    FD_FUZZ_CHECK(fromDevice.ok() == result.ok());

    if (!result.ok()) {
        FD_FUZZ_CHECK(!result.error.isEmpty());
        return 0;
    }
    const TicketPlugin& plugin = *result.plugin;
    // The lower bound matters for the target below: a side of 0 would make a null QImage.
    FD_FUZZ_CHECK(plugin.size.width() >= 1 && plugin.size.width() <= TicketPluginReader::kMaxPictureSide);
    FD_FUZZ_CHECK(plugin.size.height() >= 1 && plugin.size.height() <= TicketPluginReader::kMaxPictureSide);
    // An index counts within the list of its own kind: with 2 texts and 5 lines, index 3 is good
    // for a Line and fails for a Text.
    for (const TicketPlugin::Item& it : plugin.order) {
        FD_FUZZ_CHECK(it.index >= 0);
        switch (it.kind) {
        case TicketPlugin::Item::Text: FD_FUZZ_CHECK(std::size_t(it.index) < plugin.texts.size()); break;
        case TicketPlugin::Item::Line: FD_FUZZ_CHECK(std::size_t(it.index) < plugin.lines.size()); break;
        case TicketPlugin::Item::Frame: FD_FUZZ_CHECK(std::size_t(it.index) < plugin.frames.size()); break;
        case TicketPlugin::Item::Barcode: FD_FUZZ_CHECK(std::size_t(it.index) < plugin.barcodes.size()); break;
        }
    }
    // The results are dropped; the calls only have to survive numbers below, inside and far above
    // the usual range.
    for (const int corp : {-1, 0, 1, TicketPluginReader::kMaxCompanies, 1 << 30})
        (void)TicketRenderer::companyFor(plugin, corp);

    TicketValues ordinary;
    ordinary.stopName = QStringLiteral("市役所前");
    ordinary.ticketNumber = 12;
    ordinary.stopNo = 3;
    ordinary.route = 1;
    ordinary.company = TicketRenderer::companyFor(plugin, 0);
    ordinary.setDate(QStringLiteral("04-01-2024"));
    ordinary.setTime(QStringLiteral("08:05:09"));

    // Numbers sit at the ends of the 16-bit range, the date has a five-digit last part and the
    // time lacks seconds.
    TicketValues extreme;
    extreme.stopName = QString(40, QChar(u'\u9F98'));
    extreme.ticketNumber = -32768;
    extreme.stopNo = 32767;
    extreme.route = -32768;
    extreme.setDate(QStringLiteral("99-99-99999"));
    extreme.setTime(QStringLiteral("99:99"));

    // The picture is at most the design preview's size plus a margin: items past it are clipped.
    QImage target(std::min(plugin.size.width(), 260), std::min(plugin.size.height(), 120),
                  QImage::Format_RGB32);
    for (const TicketValues* v : {&ordinary, &extreme}) {
        // A new QImage holds uninitialised pixels, and the second drawing must not start on top of
        // the first.
        target.fill(Qt::black);
        TicketRenderer::draw(plugin, *v, target);
    }
    return 0;
}
