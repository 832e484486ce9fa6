#include "controls/stopname/ChimeiCtl_B.h"

#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

#include "controls/stopname/ChimeiLayout.h"
#include "controls/stopname/ChimeiScroll.h"
#include "controls/stopname/ChimeiTypeface.h"
#include "controls/stopname/GlyphRasterizer.h"
#include "controls/stopname/ScrollClock.h"
#include "controls/stopname/VerticalAdjust.h"
#include "core/Cp932.h"

namespace {

constexpr QSize kInitialWindow(36, 192);
constexpr QSize kFlatWindow(35, 185);
constexpr QSize kRaisedWindow(37, 195);
// Stop names repeat; the cache only guards against an endless variety.
constexpr int kMaxCachedPieces = 4096;
constexpr int kCellHeight = ChimeiCtl_B::kDotPitch * (DotCell::kDots - 1) + 1;

// One DrawDot16 on the strip: where, what, in the colour and typeface of that
// moment. The glyph is made when the piece first shows, then kept.
struct DrawnPiece {
    int x = 0;
    int y = 0;
    QString text;
    QRgb fore = 0;
    std::int16_t fontMode = 0;
    bool bold = false;
    bool made = false;
    DotCell cell;
};

} // namespace

struct ChimeiCtl_B::Impl {
    OleColor backColor = 0x808080;
    OleColor foreColor = 0x00BEFF;
    std::int16_t mode = 2;
    std::int16_t appearance = 1;
    std::int16_t fontMode = 0;
    bool fontBold = false;
    int zoom = 1;

    QSize window = kInitialWindow;
    int stripHeight = ChimeiLayout::kStillStripHeight;
    std::vector<DrawnPiece> drawn;
    bool drawnInRowOrder = true;
    ChimeiScroll scroll{kInitialWindow.height()};

    std::unique_ptr<SteadyScrollClock> ownClock;
    ScrollClock* clock = nullptr;
    QTimer* timer = nullptr;
    qint64 wakeDueMs = -1; // when the running timer was meant to fire
    int paintedTop = 0;

    // The window's picture at the strip position it was drawn for.
    QImage view;
    int viewTop = 0;
    bool viewValid = false;

    // Made at the first glyph: finding the faces is not part of showing the panel.
    std::unique_ptr<GlyphRasterizer> rasterizer;
    QHash<QString, DotCell> cells;

    void clearStrip(int height)
    {
        stripHeight = height;
        drawn.clear();
        drawnInRowOrder = true;
        viewValid = false;
    }

    DotCell cellFor(const QString& piece, std::int16_t mode, bool bold)
    {
        const std::int16_t m = ChimeiTypeface::normalisedMode(mode);
        const QString key = QString::number(m) + (bold ? u'B' : u'R') + piece;
        const auto it = cells.constFind(key);
        if (it != cells.constEnd())
            return *it;
        const VerticalAdjust adjust = VerticalAdjust::forPiece(piece, mode);
        const DotTypeface face = ChimeiTypeface::typefaceFor(mode, adjust.text);
        if (!rasterizer)
            rasterizer = std::make_unique<GlyphRasterizer>();
        const DotCell cell = adjust.apply(rasterizer->rasterise(adjust.text, face, bold));
        if (cells.size() >= kMaxCachedPieces)
            cells.clear();
        cells.insert(key, cell);
        return cell;
    }

    // Plots the pieces that reach strip rows [from, to) into img, whose row 0
    // is strip row `origin`. Dots beyond the strip's height are clipped.
    void plot(QImage& img, int origin, int from, int to)
    {
        from = std::max(from, 0);
        to = std::min(to, stripHeight);
        if (from >= to || drawn.empty())
            return;
        auto first = drawn.begin();
        if (drawnInRowOrder)
            first = std::lower_bound(drawn.begin(), drawn.end(), from - kCellHeight + 1,
                                     [](const DrawnPiece& p, int y) { return p.y < y; });
        const int w = std::min(img.width(), kStripWidth);
        for (auto it = first; it != drawn.end(); ++it) {
            if (it->y >= to) {
                if (drawnInRowOrder)
                    break;
                continue;
            }
            if (it->y + kCellHeight <= from)
                continue;
            if (!it->made) {
                it->cell = cellFor(it->text, it->fontMode, it->bold);
                it->made = true;
            }
            const DotCell& cell = it->cell;
            for (int j = 0; j < DotCell::kDots; ++j) {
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

    // The window as it shows now: background, and the strip rows that fall in it.
    const QImage& windowPicture()
    {
        const int top = scroll.displayTop();
        if (viewValid && viewTop == top && view.size() == window)
            return view;
        if (view.size() != window)
            view = QImage(window, QImage::Format_RGB32);
        view.fill(toQColor(backColor));
        plot(view, -top, -top, window.height() - top);
        viewTop = top;
        viewValid = true;
        return view;
    }
};

ChimeiCtl_B::ChimeiCtl_B(QWidget* parent, ScrollClock* clock) : QWidget(parent), d(new Impl)
{
    if (clock) {
        d->clock = clock;
    } else {
        d->ownClock = std::make_unique<SteadyScrollClock>();
        d->clock = d->ownClock.get();
    }
    d->timer = new QTimer(this);
    d->timer->setSingleShot(true);
    d->timer->setTimerType(Qt::PreciseTimer);
    connect(d->timer, &QTimer::timeout, this, &ChimeiCtl_B::advanceScroll);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ChimeiCtl_B::~ChimeiCtl_B()
{
    delete d;
}

OleColor ChimeiCtl_B::BackColor() const { return d->backColor; }

void ChimeiCtl_B::setBackColor(OleColor c)
{
    // A new background wipes what was drawn; the console draws the name again.
    d->backColor = c;
    d->clearStrip(d->stripHeight);
    update();
}

OleColor ChimeiCtl_B::ForeColor() const { return d->foreColor; }
void ChimeiCtl_B::setForeColor(OleColor c) { d->foreColor = c; }

void ChimeiCtl_B::Refresh() { update(); }

std::int16_t ChimeiCtl_B::Speed() const { return d->scroll.speed(); }

void ChimeiCtl_B::setSpeed(std::int16_t v)
{
    d->scroll.setSpeed(v);
    // The next pixel's time depends on the speed.
    if (d->scroll.state() == ChimeiScroll::State::Moving)
        scheduleTick();
}

std::int32_t ChimeiCtl_B::ScrollStartWait() const { return d->scroll.startWait(); }
void ChimeiCtl_B::setScrollStartWait(std::int32_t v) { d->scroll.setStartWait(v); }
std::int16_t ChimeiCtl_B::Mode() const { return d->mode; }
void ChimeiCtl_B::setMode(std::int16_t v) { d->mode = v; }
std::int16_t ChimeiCtl_B::Appearance() const { return d->appearance; }

void ChimeiCtl_B::setAppearance(std::int16_t v)
{
    d->appearance = v;
    d->clearStrip(d->stripHeight);
    d->window = v == 0 ? kFlatWindow : kRaisedWindow;
    d->scroll.setWindowHeight(d->window.height());
    update();
}

void ChimeiCtl_B::loadAppearance(std::int16_t v) { d->appearance = v; }

std::int16_t ChimeiCtl_B::FontMode() const { return d->fontMode; }
void ChimeiCtl_B::setFontMode(std::int16_t v) { d->fontMode = v; }
bool ChimeiCtl_B::FontBold() const { return d->fontBold; }
void ChimeiCtl_B::setFontBold(bool v) { d->fontBold = v; }

int ChimeiCtl_B::zoom() const { return d->zoom; }

void ChimeiCtl_B::setZoom(int zoom)
{
    d->zoom = std::max(zoom, 1);
    update();
}

void ChimeiCtl_B::DrawDot16(std::int32_t X, std::int32_t Y, const QString& strText)
{
    if (strText.isEmpty())
        return;
    // Wholly off the strip: nothing of it could ever show.
    if (qint64(Y) >= d->stripHeight || qint64(Y) + kCellHeight <= 0 || X >= kStripWidth
        || qint64(X) + kDotPitch * DotCell::kDots <= 0)
        return;
    const DotCell cell = d->cellFor(strText, d->fontMode, d->fontBold);
    if (cell.empty())
        return;
    if (!d->drawn.empty() && Y < d->drawn.back().y)
        d->drawnInRowOrder = false;
    d->drawn.push_back({int(X), int(Y), strText, toQColor(d->foreColor).rgb(), d->fontMode, d->fontBold, true, cell});
    d->viewValid = false;
    const int top = d->scroll.displayTop();
    updateStripRows(top + int(Y), top + int(Y) + kCellHeight);
}

void ChimeiCtl_B::SetChimei(const QString& text)
{
    if (text.isEmpty()) {
        d->clearStrip(d->stripHeight);
        d->scroll.showBlank();
        d->timer->stop();
        d->paintedTop = 0;
        update();
        return;
    }
    // Encoded once: the cell count and every piece come from the same bytes.
    const QByteArray bytes = Cp932::encode(text);
    const ChimeiLayout layout = ChimeiLayout::forCells(int(bytes.size() / 2), d->mode);
    d->clearStrip(layout.stripHeight);
    const QStringList pieces = ChimeiLayout::piecesOf(bytes);
    // Pieces go in by row; their glyphs are made when they first show.
    d->drawn.reserve(std::size_t(pieces.size()));
    const QRgb fore = toQColor(d->foreColor).rgb();
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        const int y = layout.pieceTop(int(k));
        if (y >= d->stripHeight)
            continue;
        d->drawn.push_back({kCellLeft, y, pieces[k], fore, d->fontMode, d->fontBold, false, DotCell()});
    }
    if (layout.scrolls)
        d->scroll.startScroll(d->clock->nowMs(), layout.stripHeight);
    else
        d->scroll.showStill();
    scheduleTick();
    d->paintedTop = d->scroll.displayTop();
    update();
}

void ChimeiCtl_B::advanceScroll()
{
    d->scroll.advance(d->clock->nowMs(), d->wakeDueMs);
    d->wakeDueMs = -1;
    const int top = d->scroll.displayTop();
    if (top != d->paintedTop) {
        // Only the rows the strip covered before or covers now change.
        const int before = d->paintedTop;
        d->paintedTop = top;
        const int from = std::min(before, top);
        const int to = std::max(before, top) + d->stripHeight;
        updateStripRows(from, to);
    }
    scheduleTick();
}

void ChimeiCtl_B::updateStripRows(int top, int bottom)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, d->window.height());
    if (top >= bottom)
        return;
    const int z = d->zoom;
    update(QRect(0, top * z, width(), (bottom - top) * z));
}

void ChimeiCtl_B::scheduleTick()
{
    if (!d->scroll.running()) {
        d->timer->stop();
        return;
    }
    // Sleep through a pause in one go; while moving, wake when the next whole
    // pixel is due, but not more often than the display rate.
    const qint64 now = d->clock->nowMs();
    const qint64 wait = d->scroll.paused() ? d->scroll.msUntilPauseEnds(now)
                                           : std::max<qint64>(d->scroll.msUntilDisplayMoves(now), kFrameIntervalMs);
    const qint64 ms = std::clamp<qint64>(wait, 1, 60 * 60 * 1000);
    d->wakeDueMs = now + ms;
    d->timer->start(int(ms));
}

QImage ChimeiCtl_B::stripImage() const
{
    QImage img(kStripWidth, d->stripHeight, QImage::Format_RGB32);
    img.fill(toQColor(d->backColor));
    d->plot(img, 0, 0, d->stripHeight);
    return img;
}

int ChimeiCtl_B::stripHeight() const { return d->stripHeight; }
const ChimeiScroll& ChimeiCtl_B::scroll() const { return d->scroll; }
QSize ChimeiCtl_B::windowSize() const { return d->window; }
bool ChimeiCtl_B::scrollTimerActive() const { return d->timer->isActive(); }

void ChimeiCtl_B::paintScaled(QPainter& p, int factor) const
{
    const QSize own = size() / d->zoom;
    const QRect window = QRect(QPoint(0, 0), d->window).intersected(QRect(QPoint(0, 0), own));
    p.save();
    p.scale(factor, factor);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Outside the window shows the control's own face.
    const QRegion face = QRegion(QRect(QPoint(0, 0), own)) - window;
    for (const QRect& r : face)
        p.fillRect(r, palette().color(QPalette::Window));
    p.drawImage(window, d->windowPicture(), window);
    p.restore();
}

void ChimeiCtl_B::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const int z = d->zoom;
    const QRect dirty = event->rect();
    const QRect window(QPoint(0, 0), d->window * z);
    // The face outside the window, if any of it is to be painted.
    for (const QRect& r : QRegion(dirty) - window)
        p.fillRect(r, palette().color(QPalette::Window));
    const QRect shown = dirty.intersected(window);
    if (shown.isEmpty())
        return;
    const QImage& picture = d->windowPicture();
    if (z == 1) {
        p.drawImage(shown.topLeft(), picture, shown);
        return;
    }
    // Whole window pixels that cover the dirty part, repeated z times each way.
    const QRect source(shown.left() / z, shown.top() / z, (shown.right() / z) - shown.left() / z + 1,
                       (shown.bottom() / z) - shown.top() / z + 1);
    p.setClipRect(shown);
    p.drawImage(QRect(source.topLeft() * z, source.size() * z), picture, source);
}
