#pragma once
// Monochrome 16-pixel glyphs of the two stop-name typefaces, through FreeType.
//
// Face resolution, per typeface:
//  1. "ＭＳ ゴシック" / "ＭＳ 明朝" when fontconfig lists a face whose family
//     really is that name (its substitutes for any "Gothic" do not count);
//  2. otherwise the Shinonome 16-dot bitmap faces: shnmk16 (gothic), shnmk16min
//     (mincho), shnmk16b / shnmk16minb (their bold faces) for JIS X 0208,
//     shnm8x16r / shnm8x16rb for the half-width characters;
//  3. for characters neither has (丨, the NEC and IBM rows): IPA Gothic / IPA Mincho.
// Bold uses the bold Shinonome faces where they are installed; every other face
// is made bold by a 1-pixel smear to the right (ink OR ink shifted one pixel
// right), the way bitmap strikes are usually emboldened; advances stay as they are.
// The files each name resolved to are logged once, when the rasteriser is made.
#include <QString>
#include <memory>
#include <vector>

#include "controls/stopname/ChimeiTypeface.h"
#include "controls/stopname/DotCell.h"

class GlyphRasterizer {
public:
    static constexpr int kEmPixels = 16;
    static constexpr int kBaseline = 14; // from the em box's top

    GlyphRasterizer();
    ~GlyphRasterizer();
    GlyphRasterizer(const GlyphRasterizer&) = delete;
    GlyphRasterizer& operator=(const GlyphRasterizer&) = delete;

    // One bitmap per character of text, in order. A character no face has
    // gives an empty bitmap with its cell's advance.
    std::vector<GlyphBitmap> rasterise(const QString& text, DotTypeface face, bool bold);

    // The files each typeface resolved to, as logged.
    QString resolution() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
