/*
 * Works on a cell kept as 16 row words, where bit i of word j is the dot in column i. compose()
 * lays a piece's glyph bitmaps side by side into one cell, and the other methods read the finished
 * dots.
 */
#include "controls/stopname/DotCell.h"

#include <bit>

bool DotCell::empty() const
{
    for (std::uint16_t r : rows_)
        if (r)
            return false;
    return true;
}

int DotCell::count() const
{
    int n = 0;
    for (std::uint16_t r : rows_)
        n += std::popcount(r);
    return n;
}

DotCell DotCell::transposed() const
{
    DotCell t;
    for (int j = 0; j < kDots; ++j)
        for (int i = 0; i < kDots; ++i)
            if (lit(i, j))
                t.set(j, i);
    return t;
}

DotCell DotCell::compose(const std::vector<GlyphBitmap>& glyphs, int dx, int dy)
{
    DotCell cell;
    int pen = dx;
    for (const GlyphBitmap& g : glyphs) {
        for (int y = 0; y < g.height; ++y) {
            const int j = dy + g.top + y;
            if (j < 0 || j >= kDots)
                continue;
            for (int x = 0; x < g.width; ++x) {
                const int i = pen + g.left + x;
                // Dots are only ever added, so overlapping glyphs merge.
                if (i >= 0 && i < kDots && g.at(x, y))
                    cell.set(i, j);
            }
        }
        // The pen moves by the advance, not the bitmap's width, so a space with no ink still takes
        // its room.
        pen += g.advance;
    }
    return cell;
}
