#pragma once
// What drawing one ticket of a plug-in costs at most, and the budget a plug-in
// must keep: every limit of the reader can hold and still take seconds a stop
// (a 2000 × 2000 ticket of 200 texts at 400 pixels), so the cost is bounded
// as a whole. Figures are worst cases: every value printed at its longest.
#include <QString>
#include <QtGlobal>

struct TicketPlugin;

struct TicketDrawCost {
    qint64 area = 0;          // pixels painted: paper, fills, frames, lines, barcodes
    qint64 glyphs = 0;        // characters printed
    qint64 glyphWeight = 0;   // the glyphs weighted by what they cost to draw
};

class TicketDrawBudget {
public:
    // Glyphs up to this size come from Qt's glyph cache; larger ones are
    // filled as outlines at every drawing, hundreds of times slower.
    static constexpr int kCachedGlyphPixels = 64;
    // Within these a ticket draws in well under 5 ms (bench/preview.cpp).
    static constexpr qint64 kMaxArea = 4500000;   // a 2000 × 2000 ticket and a little more
    static constexpr qint64 kMaxGlyphWeight = 8000;

    // A cached glyph weighs its pixel size; an outline one far more.
    static qint64 glyphWeight(int pixelSize);
    static TicketDrawCost costOf(const TicketPlugin& plugin);
    // Why the plug-in is over budget, in words for the notes box; empty when within.
    static QString overBudget(const TicketPlugin& plugin);
};
