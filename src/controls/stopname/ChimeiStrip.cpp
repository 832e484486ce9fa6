/*
 * Plots the dots of a name's pieces into whatever rows of the strip are asked for, without ever
 * holding the strip as an image. add() collects pieces, plot() finds those that reach the wanted
 * rows, and each fetches its dot cell from ChimeiCells when it is first plotted. ChimeiCells may
 * be shared, but a strip has no lock of its own, and plot() changes its pieces, so one strip must
 * stay with one thread at a time.
 */
#include "controls/stopname/ChimeiStrip.h"

#include <algorithm>

#include "controls/stopname/ChimeiTypeface.h"
#include "controls/stopname/GlyphRasterizer.h"
#include "controls/stopname/VerticalAdjust.h"

namespace {
// Stop names repeat; the cache only guards against an endless variety.
constexpr int kMaxCachedPieces = 4096;
} // namespace

ChimeiCells::ChimeiCells() = default;
ChimeiCells::~ChimeiCells() = default;

DotCell ChimeiCells::cellFor(const QString& piece, std::int16_t mode, bool bold)
{
    // Modes that act alike share an entry: 0 and 7 both give keys starting with 0.
    const std::int16_t m = ChimeiTypeface::normalisedMode(mode);
    const QString key = QString::number(m) + (bold ? u'B' : u'R') + piece;
    // Held through the rasterising as well, because the rasterizer is created here and has no
    // protection of its own in this class.
    const std::lock_guard lock(mutex_);
    const auto it = cells_.constFind(key);
    if (it != cells_.constEnd())
        return *it;
    const VerticalAdjust adjust = VerticalAdjust::forPiece(piece, mode);
    const DotTypeface face = ChimeiTypeface::typefaceFor(mode, adjust.text);
    if (!rasterizer_)
        rasterizer_ = std::make_unique<GlyphRasterizer>();
    const DotCell cell = adjust.apply(rasterizer_->rasterise(adjust.text, face, bold));
    // A full cache is emptied whole; cells already kept by strip pieces are copies and stay valid.
    if (cells_.size() >= kMaxCachedPieces)
        cells_.clear();
    cells_.insert(key, cell);
    return cell;
}

void ChimeiStrip::clear(int height)
{
    height_ = height;
    pieces_.clear();
    inRowOrder_ = true;
}

void ChimeiStrip::add(Piece piece)
{
    // Equal rows still count as ordered. A single step backwards turns off the search in plot()
    // until clear().
    if (!pieces_.empty() && piece.y < pieces_.back().y)
        inRowOrder_ = false;
    pieces_.push_back(std::move(piece));
}

void ChimeiStrip::plot(QImage& img, int origin, int from, int to, ChimeiCells& cells)
{
    from = std::max(from, 0);
    to = std::min(to, height_);
    if (from >= to || pieces_.empty())
        return;
    auto first = pieces_.begin();
    // A cell is 31 rows tall, so for from = 100 the search starts at y = 70, whose last row is
    // 100.
    if (inRowOrder_)
        first = std::lower_bound(pieces_.begin(), pieces_.end(), from - kCellHeight + 1,
                                 [](const Piece& p, int y) { return p.y < y; });
    const int w = std::min(img.width(), kWidth);
    for (auto it = first; it != pieces_.end(); ++it) {
        if (it->y >= to) {
            if (inRowOrder_)
                break;
            continue;
        }
        // Needed for unordered pieces, where the search did not skip those above the range.
        if (it->y + kCellHeight <= from)
            continue;
        if (!it->made) {
            it->cell = cells.cellFor(it->text, it->fontMode, it->bold);
            it->made = true;
        }
        const DotCell& cell = it->cell;
        for (int j = 0; j < DotCell::kDots; ++j) {
            // Widened before adding, so a piece far down the strip cannot overflow int.
            const qint64 y = qint64(it->y) + kDotPitch * j;
            if (y < from || y >= to)
                continue;
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(int(y - origin)));
            for (int i = 0; i < DotCell::kDots; ++i) {
                const qint64 x = qint64(it->x) + kDotPitch * i;
                if (x >= 0 && x < w && cell.lit(i, j))
                    line[x] = it->fore;
            }
        }
    }
}

void ChimeiStrip::drawWindow(QImage& view, int top, QRgb back, ChimeiCells& cells)
{
    view.fill(back);
    // With top -40 and a view of 192 rows, strip rows 40 to 231 land on view rows 0 to 191.
    plot(view, -top, -top, view.height() - top, cells);
}
