// Arbitrary text as a stop name: cell count, layout, the cut into two-byte
// pieces, each piece's typeface, vertical adjustment and dots, and the scroll
// of a long name over a stretch of time.
#include <QCoreApplication>
#include <QSet>
#include <memory>

#include "FuzzSupport.h"
#include "controls/stopname/ChimeiLayout.h"
#include "controls/stopname/ChimeiScroll.h"
#include "controls/stopname/ChimeiTypeface.h"
#include "controls/stopname/GlyphRasterizer.h"
#include "controls/stopname/VerticalAdjust.h"
#include "core/Cp932.h"
#include "platform/QeltRes.h"

namespace {

// Faces load once; making a rasteriser per input would measure fontconfig.
GlyphRasterizer& rasterizer()
{
    static GlyphRasterizer r;
    return r;
}

// Each piece goes through the same steps; eight different ones cover the mixes of
// typefaces a name has (a piece seen again adds nothing), and the whole name is laid
// out and scrolled anyway.
constexpr int kRasterisedPieces = 8;

// The pieces drawn by earlier inputs, with the font mode and weight they were drawn in:
// drawing is a pure function of the three, so drawing one again finds nothing new, and the
// fuzzer's inputs repeat pieces all the time. Forgotten when full, to stay bounded.
QSet<QString>& drawnBefore()
{
    static QSet<QString> drawn;
    return drawn;
}
constexpr qsizetype kDrawnRemembered = 1 << 16;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startQt<QCoreApplication>();
    (void)rasterizer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input input(data, size);
    const std::uint8_t sel = input.take<std::uint8_t>();
    const std::int16_t fontMode = input.take<std::int16_t>();
    const std::int16_t mode = input.take<std::int16_t>();
    const std::int16_t speed = input.take<std::int16_t>();
    const std::int32_t startWait = input.take<std::int32_t>();
    const QString text = input.restAsText((sel & 1) != 0);
    const bool bold = (sel & 2) != 0;

    const QByteArray cp932 = Cp932::encode(text);
    const int bytes = int(cp932.size());
    // A fare data file holds names of at most 65,535 bytes.
    if (bytes > 65535)
        return 0;
    const int cells = ChimeiLayout::cellCount(text);
    FD_FUZZ_CHECK(cells == bytes / 2);
    const QStringList pieces = ChimeiLayout::piecesOf(cp932);   // pieces(text), without encoding again
    FD_FUZZ_CHECK(pieces.size() == (bytes + 1) / 2);

    const ChimeiLayout layout = ChimeiLayout::forCells(cells, mode);
    FD_FUZZ_CHECK(layout.scrolls == (cells > ChimeiLayout::kMaxStillCells));
    FD_FUZZ_CHECK(layout.stripHeight >= ChimeiLayout::kStillStripHeight);
    for (int k = 0; k < cells; ++k) {
        // Every whole cell lies on the strip.
        FD_FUZZ_CHECK(layout.pieceTop(k) >= 0);
        FD_FUZZ_CHECK(layout.pieceTop(k) + DotCell::kDots <= layout.stripHeight);
    }

    const std::int16_t m = ChimeiTypeface::normalisedMode(fontMode);
    FD_FUZZ_CHECK(m >= 0 && m <= 4);
    QSet<QString> seen;
    for (qsizetype k = 0; k < pieces.size() && seen.size() < kRasterisedPieces; ++k) {
        const QString& piece = pieces[k];
        if (seen.contains(piece))
            continue;
        seen.insert(piece);
        FD_FUZZ_CHECK(LenB_ASCII(piece) <= 2 || piece.contains(u'\u30FB'));
        (void)ChimeiTypeface::signedCode(piece);
        const VerticalAdjust adjust = VerticalAdjust::forPiece(piece, fontMode);
        const DotTypeface face = ChimeiTypeface::typefaceFor(fontMode, adjust.text);
        const QString drawnKey = piece + QChar(char16_t(fontMode)) + QChar(bold ? u'b' : u'r');
        if (drawnBefore().contains(drawnKey))
            continue;
        if (drawnBefore().size() >= kDrawnRemembered)
            drawnBefore().clear();
        drawnBefore().insert(drawnKey);
        const std::vector<GlyphBitmap> glyphs = rasterizer().rasterise(adjust.text, face, bold);
        for (const GlyphBitmap& g : glyphs)
            FD_FUZZ_CHECK(g.width >= 0 && g.height >= 0 && g.ink.size() == std::size_t(g.width) * std::size_t(g.height));
        const DotCell cell = adjust.apply(glyphs);
        FD_FUZZ_CHECK(cell.count() >= 0 && cell.count() <= DotCell::kDots * DotCell::kDots);
    }

    // A scroll of this strip with the speed and wait as a settings file could hold them,
    // ticked at display rate and now and then after a stall.
    ChimeiScroll scroll;
    scroll.setSpeed(speed);
    scroll.setStartWait(startWait);
    if (layout.scrolls) {
        scroll.startScroll(0, layout.stripHeight);
        qint64 now = 0;
        for (int tick = 0; tick < 64; ++tick) {
            now += (tick % 16 == 15) ? 5000 : 16;
            scroll.advance(now);
            (void)scroll.displayTop();
            (void)scroll.msUntilPauseEnds(now);
        }
    } else {
        scroll.showStill();
    }
    return 0;
}
