#pragma once
// A 16 x 16 dot cell and the monochrome glyph bitmaps it is made from.
#include <array>
#include <cstdint>
#include <vector>

// One rasterised character. (left, top) is the bitmap's first pixel relative to
// the pen position on the em box's top edge; advance moves the pen to the next
// character of the same piece.
struct GlyphBitmap {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int advance = 0;
    std::vector<std::uint8_t> ink; // width * height, row-major, 1 = black

    bool at(int x, int y) const { return ink[std::size_t(y) * std::size_t(width) + std::size_t(x)] != 0; }
};

// Lit dots (i, j): column i, row j, both 0..15.
class DotCell {
public:
    static constexpr int kDots = 16;

    bool lit(int i, int j) const { return (rows_[std::size_t(j)] >> i) & 1u; }
    void set(int i, int j) { rows_[std::size_t(j)] |= std::uint16_t(1u << i); }
    bool empty() const;
    int count() const;
    // Mirror about the main diagonal: dot (i, j) goes to (j, i).
    DotCell transposed() const;
    bool operator==(const DotCell&) const = default;

    // Draw the glyphs one after another with the em box's top-left corner at
    // (dx, dy); whatever falls outside the 16 x 16 box is lost.
    static DotCell compose(const std::vector<GlyphBitmap>& glyphs, int dx, int dy);

private:
    std::array<std::uint16_t, kDots> rows_{};
};
