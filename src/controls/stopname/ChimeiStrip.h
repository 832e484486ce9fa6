#pragma once
// What the stop-name strip holds: the pieces drawn on it, kept as pieces rather
// than as a picture (a name of 32,767 cells would be a picture a million pixels
// tall), and the glyph cells they are plotted with.
#include <QHash>
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "controls/stopname/DotCell.h"

class GlyphRasterizer;

// Glyph cells by piece, typeface mode and weight, made when first asked for.
// Safe to share between threads: the stop name may be drawn off the GUI thread.
class ChimeiCells {
public:
    ChimeiCells();
    ~ChimeiCells();
    ChimeiCells(const ChimeiCells&) = delete;
    ChimeiCells& operator=(const ChimeiCells&) = delete;

    DotCell cellFor(const QString& piece, std::int16_t mode, bool bold);

private:
    std::mutex mutex_;
    // Made at the first glyph: finding the faces is not part of showing the panel.
    std::unique_ptr<GlyphRasterizer> rasterizer_;
    QHash<QString, DotCell> cells_;
};

class ChimeiStrip {
public:
    static constexpr int kWidth = 37;
    static constexpr int kDotPitch = 2;
    static constexpr int kCellHeight = kDotPitch * (DotCell::kDots - 1) + 1;

    // One DrawDot16 on the strip: where, what, in the colour and typeface of that
    // moment. The cell is made when the piece first shows, then kept.
    struct Piece {
        int x = 0;
        int y = 0;
        QString text;
        QRgb fore = 0;
        std::int16_t fontMode = 0;
        bool bold = false;
        bool made = false;
        DotCell cell;
    };

    int height() const { return height_; }
    bool empty() const { return pieces_.empty(); }
    // Wipes the strip and gives it a new height.
    void clear(int height);
    void reserve(std::size_t n) { pieces_.reserve(n); }
    void add(Piece piece);

    // Plots the pieces that reach strip rows [from, to) into img, whose row 0 is
    // strip row `origin`. Dots beyond the strip's height or img's width are clipped.
    void plot(QImage& img, int origin, int from, int to, ChimeiCells& cells);
    // The window's picture with the strip's top at window row `top`: the
    // background, and the strip rows that fall in it.
    void drawWindow(QImage& view, int top, QRgb back, ChimeiCells& cells);

private:
    int height_ = 0;
    std::vector<Piece> pieces_;
    bool inRowOrder_ = true;
};
