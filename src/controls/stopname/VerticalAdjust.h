#pragma once
// Vertical-writing adjustments of a piece: a replacement character, a shift
// inside the cell, or a copy mirrored about the diagonal.
#include <QString>
#include <cstdint>
#include <vector>

#include "controls/stopname/DotCell.h"

struct VerticalAdjust {
    QString text;          // what is actually drawn
    int dx = 0;            // where the em box's top-left corner goes in the cell
    int dy = 0;
    bool mirrored = false; // copy dot (i, j) to (j, i)

    // The first matching row decides; fontMode is the raw property value.
    static VerticalAdjust forPiece(const QString& piece, std::int16_t fontMode);

    // The cell's lit dots from the glyphs of `text` under this adjustment.
    DotCell apply(const std::vector<GlyphBitmap>& glyphs) const;
};
