#include "controls/stopname/ChimeiCtl_B.h"

#include <QHash>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "controls/stopname/ChimeiLayout.h"
#include "controls/stopname/ChimeiScroll.h"
#include "controls/stopname/ChimeiTypeface.h"
#include "controls/stopname/GlyphRasterizer.h"
#include "controls/stopname/ScrollClock.h"
#include "controls/stopname/VerticalAdjust.h"

namespace {

constexpr QSize kInitialWindow(36, 192);
constexpr QSize kFlatWindow(35, 185);
constexpr QSize kRaisedWindow(37, 195);
// Stop names repeat; the cache only guards against an endless variety.
constexpr int kMaxCachedPieces = 4096;

} // namespace

struct ChimeiCtl_B::Impl {
    OleColor backColor = 0x808080;
    OleColor foreColor = 0x00BEFF;
    std::int16_t mode = 2;
    std::int16_t appearance = 1;
    std::int16_t fontMode = 0;
    bool fontBold = false;

    QSize window = kInitialWindow;
    QImage strip;
    ChimeiScroll scroll{kInitialWindow.height()};

    std::unique_ptr<SteadyScrollClock> ownClock;
    ScrollClock* clock = nullptr;
    QTimer* timer = nullptr;
    int paintedTop = 0;

    GlyphRasterizer rasterizer;
    QHash<QString, DotCell> cells;

    void clearStrip(int height)
    {
        if (strip.isNull() || strip.height() != height)
            strip = QImage(kStripWidth, height, QImage::Format_RGB32);
        strip.fill(toQColor(backColor));
    }

    DotCell cellFor(const QString& piece)
    {
        const std::int16_t m = ChimeiTypeface::normalisedMode(fontMode);
        const QString key = QString::number(m) + (fontBold ? u'B' : u'R') + piece;
        const auto it = cells.constFind(key);
        if (it != cells.constEnd())
            return *it;
        const VerticalAdjust adjust = VerticalAdjust::forPiece(piece, fontMode);
        const DotTypeface face = ChimeiTypeface::typefaceFor(fontMode, adjust.text);
        const DotCell cell = adjust.apply(rasterizer.rasterise(adjust.text, face, fontBold));
        if (cells.size() >= kMaxCachedPieces)
            cells.clear();
        cells.insert(key, cell);
        return cell;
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
    d->clearStrip(ChimeiLayout::kStillStripHeight);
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
    d->strip.fill(toQColor(c));
    update();
}

OleColor ChimeiCtl_B::ForeColor() const { return d->foreColor; }
void ChimeiCtl_B::setForeColor(OleColor c) { d->foreColor = c; }

void ChimeiCtl_B::Refresh() { update(); }

std::int16_t ChimeiCtl_B::Speed() const { return d->scroll.speed(); }
void ChimeiCtl_B::setSpeed(std::int16_t v) { d->scroll.setSpeed(v); }
std::int32_t ChimeiCtl_B::ScrollStartWait() const { return d->scroll.startWait(); }
void ChimeiCtl_B::setScrollStartWait(std::int32_t v) { d->scroll.setStartWait(v); }
std::int16_t ChimeiCtl_B::Mode() const { return d->mode; }
void ChimeiCtl_B::setMode(std::int16_t v) { d->mode = v; }
std::int16_t ChimeiCtl_B::Appearance() const { return d->appearance; }

void ChimeiCtl_B::setAppearance(std::int16_t v)
{
    d->appearance = v;
    d->strip.fill(toQColor(d->backColor));
    d->window = v == 0 ? kFlatWindow : kRaisedWindow;
    d->scroll.setWindowHeight(d->window.height());
    update();
}

void ChimeiCtl_B::loadAppearance(std::int16_t v) { d->appearance = v; }

std::int16_t ChimeiCtl_B::FontMode() const { return d->fontMode; }
void ChimeiCtl_B::setFontMode(std::int16_t v) { d->fontMode = v; }
bool ChimeiCtl_B::FontBold() const { return d->fontBold; }
void ChimeiCtl_B::setFontBold(bool v) { d->fontBold = v; }

void ChimeiCtl_B::DrawDot16(std::int32_t X, std::int32_t Y, const QString& strText)
{
    if (strText.isEmpty())
        return;
    const DotCell cell = d->cellFor(strText);
    if (cell.empty())
        return;
    const QRgb fore = toQColor(d->foreColor).rgb();
    const qint64 w = d->strip.width(), h = d->strip.height();
    for (int j = 0; j < DotCell::kDots; ++j) {
        const qint64 y = qint64(Y) + kDotPitch * j;
        if (y < 0 || y >= h)
            continue;
        auto* line = reinterpret_cast<QRgb*>(d->strip.scanLine(int(y)));
        for (int i = 0; i < DotCell::kDots; ++i) {
            const qint64 x = qint64(X) + kDotPitch * i;
            if (x >= 0 && x < w && cell.lit(i, j))
                line[x] = fore;
        }
    }
    update();
}

void ChimeiCtl_B::SetChimei(const QString& text)
{
    d->clearStrip(d->strip.height());
    if (text.isEmpty()) {
        d->scroll.showBlank();
        d->timer->stop();
        update();
        return;
    }
    const ChimeiLayout layout = ChimeiLayout::forCells(ChimeiLayout::cellCount(text), d->mode);
    d->clearStrip(layout.stripHeight);
    const QStringList pieces = ChimeiLayout::pieces(text);
    for (int k = 0; k < pieces.size(); ++k)
        DrawDot16(kCellLeft, layout.pieceTop(k), pieces[k]);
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
    d->scroll.advance(d->clock->nowMs());
    const int top = d->scroll.displayTop();
    if (top != d->paintedTop) {
        d->paintedTop = top;
        update();
    }
    scheduleTick();
}

void ChimeiCtl_B::scheduleTick()
{
    if (!d->scroll.running()) {
        d->timer->stop();
        return;
    }
    // Sleep through a pause in one go; tick at display rate while moving.
    const qint64 wait = d->scroll.paused() ? d->scroll.msUntilPauseEnds(d->clock->nowMs()) : kFrameIntervalMs;
    d->timer->start(int(std::clamp<qint64>(wait, 1, 60 * 60 * 1000)));
}

const QImage& ChimeiCtl_B::stripImage() const { return d->strip; }
const ChimeiScroll& ChimeiCtl_B::scroll() const { return d->scroll; }
QSize ChimeiCtl_B::windowSize() const { return d->window; }
bool ChimeiCtl_B::scrollTimerActive() const { return d->timer->isActive(); }

void ChimeiCtl_B::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect window(QPoint(0, 0), d->window);
    // Outside the window shows the control's own face.
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setClipRect(window);
    p.fillRect(window, toQColor(d->backColor));
    p.drawImage(QPoint(0, d->scroll.displayTop()), d->strip);
}
