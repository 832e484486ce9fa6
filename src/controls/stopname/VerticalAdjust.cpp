#include "controls/stopname/VerticalAdjust.h"

#include "controls/stopname/ChimeiTypeface.h"

namespace {

// Brackets, arrows, the wave dash and the equals sign take their vertical form
// by mirroring: "→" points down, "（" becomes an arc across the top.
bool isMirroredPiece(const QString& t)
{
    static constexpr char16_t kMirrored[] = u"（）『』〔〕「」［］＜＞｛｝〈〉《》【】～＝→←⇒⇔";
    if (t.size() != 1)
        return false;
    for (char16_t c : kMirrored)
        if (c && t.at(0).unicode() == c)
            return true;
    return false;
}

} // namespace

VerticalAdjust VerticalAdjust::forPiece(const QString& piece, std::int16_t fontMode)
{
    VerticalAdjust a;
    a.text = piece;
    if (piece == u"ー") {
        a.text = QStringLiteral("丨");
    } else if (piece == u"申" || piece == u"山") {
        // The gothic face draws these a dot too far left; modes 0 and 2 draw
        // kanji in gothic. FontMode values outside 1..4 act as 0.
        const std::int16_t m = ChimeiTypeface::normalisedMode(fontMode);
        if (m == 0 || m == 2)
            a.dx = 1;
    } else if (isMirroredPiece(piece)) {
        a.mirrored = true;
    } else if (piece == u"。" || piece == u"、") {
        // From the bottom-left corner, where horizontal text puts them, to the top-right.
        a.dx = 10;
        a.dy = -10;
    }
    return a;
}

DotCell VerticalAdjust::apply(const std::vector<GlyphBitmap>& glyphs) const
{
    const DotCell cell = DotCell::compose(glyphs, dx, dy);
    return mirrored ? cell.transposed() : cell;
}
