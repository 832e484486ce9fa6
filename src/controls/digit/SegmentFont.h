#pragma once
// The three segment-digit typefaces ("M_DegitA", "M_DegitB", "M_DegitC"), drawn
// as seven-segment glyphs. One glyph is exactly one cell: 0-9, the minus sign and
// the space; any other character is a blank cell.
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <map>
#include <tuple>

#include "core/OleColor.h"

enum class SegmentStyle {
    A, // slanted, thin
    B, // upright, heavy, bevelled ends
    C, // upright, rounded ends
};

class SegmentFont {
public:
    // Segment bits: a top, b upper right, c lower right, d bottom, e lower left, f upper left, g middle.
    enum Segment : std::uint8_t {
        SegA = 1 << 0,
        SegB = 1 << 1,
        SegC = 1 << 2,
        SegD = 1 << 3,
        SegE = 1 << 4,
        SegF = 1 << 5,
        SegG = 1 << 6,
        AllSegments = 0x7F,
    };

    static SegmentStyle styleFor(int degitStyle);
    static QString familyName(SegmentStyle style);
    static std::uint8_t segmentsFor(QChar c);

    // A cell-sized transparent image with the lit segments of `segments` in `colour`.
    static QImage render(std::uint8_t segments, QSize cell, SegmentStyle style, QColor colour, bool bold);

    // Cached form of render() for a character.
    const QImage& glyph(QChar c, QSize cell, SegmentStyle style, OleColor colour, bool bold);

    std::size_t cachedGlyphs() const { return cache_.size(); }

private:
    using Key = std::tuple<std::uint8_t, int, int, int, OleColor, bool>;
    std::map<Key, QImage> cache_;
};
