#include "controls/stopname/ChimeiCtl_B.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <memory>

#include "controls/stopname/ChimeiLayout.h"
#include "controls/stopname/ChimeiScreen.h"
#include "controls/stopname/ChimeiScroll.h"
#include "controls/stopname/ChimeiStrip.h"
#include "controls/stopname/ScrollClock.h"
#include "core/Cp932.h"
#include "platform/DirectSurface.h"

namespace {

constexpr QSize kInitialWindow(36, 192);
constexpr QSize kFlatWindow(35, 185);
constexpr QSize kRaisedWindow(37, 195);
constexpr int kCellHeight = ChimeiStrip::kCellHeight;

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
    ChimeiStrip strip;
    // While drawn on the screen, the screen's thread runs the scroll; this copy
    // is brought up to date when asked for.
    ChimeiScroll scroll{kInitialWindow.height()};
    std::shared_ptr<ChimeiCells> cells = std::make_shared<ChimeiCells>();

    std::unique_ptr<SteadyScrollClock> ownClock;
    ScrollClock* clock = nullptr;
    QTimer* timer = nullptr;
    qint64 wakeDueMs = -1; // when the running timer was meant to fire
    int paintedTop = 0;

    // The window's picture at the strip position it was drawn for.
    QImage view;
    int viewTop = 0;
    bool viewValid = false;

    // Drawn straight on the screen: asked for, then running once the window exists.
    bool onScreen = false;
    std::unique_ptr<ChimeiScreen> screen;
    bool publishPending = false;

    Impl() { strip.clear(ChimeiLayout::kStillStripHeight); }

    void clearStrip(int height)
    {
        strip.clear(height);
        viewValid = false;
    }

    void syncScroll()
    {
        if (screen)
            scroll = screen->scroll();
    }

    // The window as it shows now: background, and the strip rows that fall in it.
    const QImage& windowPicture()
    {
        syncScroll();
        const int top = scroll.displayTop();
        if (viewValid && viewTop == top && view.size() == window)
            return view;
        if (view.size() != window)
            view = QImage(window, QImage::Format_RGB32);
        strip.drawWindow(view, top, toQColor(backColor).rgb(), *cells);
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
    // The screen's thread stops before the window it draws on goes.
    d->screen.reset();
    delete d;
}

void ChimeiCtl_B::drawOnScreenWhereSupported()
{
    if (d->onScreen || !X11Surface::available())
        return;
    d->onScreen = true;
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    for (QWidget* p = parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        p->installEventFilter(this);
}

bool ChimeiCtl_B::eventFilter(QObject* watched, QEvent* event)
{
    // The toolkit does not move a native window with the plain widgets around it
    // (the passenger screen moves the panel's face): it is placed again here.
    if (event->type() == QEvent::Move && d->onScreen) {
        QWidget* native = nativeParentWidget();
        QWindow* own = windowHandle();
        if (native && own)
            own->setPosition(mapTo(native, QPoint(0, 0)));
    }
    return QWidget::eventFilter(watched, event);
}

QPaintEngine* ChimeiCtl_B::paintEngine() const
{
    // Drawn on the screen, the toolkit paints nothing here.
    return d->onScreen ? nullptr : QWidget::paintEngine();
}

void ChimeiCtl_B::startScreen()
{
    auto surface = X11Surface::forWidget(*this);
    if (!surface) {
        // The window cannot take the pictures as they are: back to painting.
        d->onScreen = false;
        setAttribute(Qt::WA_PaintOnScreen, false);
        update();
        return;
    }
    drawOn(std::move(surface));
}

void ChimeiCtl_B::drawOn(std::unique_ptr<DirectSurface> surface, bool ownThread)
{
    stopScreen();
    d->timer->stop();
    d->screen = std::make_unique<ChimeiScreen>(std::move(surface), *d->clock, d->cells);
    publish(true);
    if (ownThread)
        d->screen->start();
}

ChimeiScreen* ChimeiCtl_B::screen() const { return d->screen.get(); }

void ChimeiCtl_B::stopScreen()
{
    if (!d->screen)
        return;
    d->syncScroll();
    d->screen.reset();
    d->wakeDueMs = -1;
    d->paintedTop = d->scroll.displayTop();
    scheduleTick();
}

bool ChimeiCtl_B::publish(bool withScroll)
{
    if (!d->screen)
        return false;
    ChimeiScreen::Picture picture{d->strip,
                                  toQColor(d->backColor).rgb(),
                                  palette().color(QPalette::Window).rgb(),
                                  d->window,
                                  size() / d->zoom,
                                  d->zoom};
    if (withScroll)
        d->screen->publish(std::move(picture), [s = d->scroll](ChimeiScroll& shown) { shown = s; });
    else
        d->screen->publish(std::move(picture));
    return true;
}

void ChimeiCtl_B::changeScroll(const std::function<void(ChimeiScroll&)>& change)
{
    d->syncScroll();
    change(d->scroll);
    if (d->screen)
        d->screen->publish(std::nullopt, change);
}

void ChimeiCtl_B::pictureChanged()
{
    if (!publish(false))
        update();
}

OleColor ChimeiCtl_B::BackColor() const { return d->backColor; }

void ChimeiCtl_B::setBackColor(OleColor c)
{
    // A new background wipes what was drawn; the console draws the name again.
    d->backColor = c;
    d->clearStrip(d->strip.height());
    pictureChanged();
}

OleColor ChimeiCtl_B::ForeColor() const { return d->foreColor; }
void ChimeiCtl_B::setForeColor(OleColor c) { d->foreColor = c; }

void ChimeiCtl_B::Refresh()
{
    if (d->screen)
        d->screen->expose();
    else
        update();
}

std::int16_t ChimeiCtl_B::Speed() const { return scroll().speed(); }

void ChimeiCtl_B::setSpeed(std::int16_t v)
{
    changeScroll([v](ChimeiScroll& s) { s.setSpeed(v); });
    // The next pixel's time depends on the speed.
    if (d->scroll.state() == ChimeiScroll::State::Moving)
        scheduleTick();
}

std::int32_t ChimeiCtl_B::ScrollStartWait() const { return scroll().startWait(); }

void ChimeiCtl_B::setScrollStartWait(std::int32_t v)
{
    changeScroll([v](ChimeiScroll& s) { s.setStartWait(v); });
}

std::int16_t ChimeiCtl_B::Mode() const { return d->mode; }
void ChimeiCtl_B::setMode(std::int16_t v) { d->mode = v; }
std::int16_t ChimeiCtl_B::Appearance() const { return d->appearance; }

void ChimeiCtl_B::setAppearance(std::int16_t v)
{
    d->appearance = v;
    d->clearStrip(d->strip.height());
    d->window = v == 0 ? kFlatWindow : kRaisedWindow;
    const int h = d->window.height();
    changeScroll([h](ChimeiScroll& s) { s.setWindowHeight(h); });
    pictureChanged();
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
    pictureChanged();
}

void ChimeiCtl_B::DrawDot16(std::int32_t X, std::int32_t Y, const QString& strText)
{
    if (strText.isEmpty())
        return;
    // Wholly off the strip: nothing of it could ever show.
    if (qint64(Y) >= d->strip.height() || qint64(Y) + kCellHeight <= 0 || X >= kStripWidth
        || qint64(X) + kDotPitch * DotCell::kDots <= 0)
        return;
    const DotCell cell = d->cells->cellFor(strText, d->fontMode, d->fontBold);
    if (cell.empty())
        return;
    d->strip.add({int(X), int(Y), strText, toQColor(d->foreColor).rgb(), d->fontMode, d->fontBold, true, cell});
    d->viewValid = false;
    if (d->screen) {
        // Pieces drawn one after another go to the screen together.
        if (!d->publishPending) {
            d->publishPending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    d->publishPending = false;
                    publish(false);
                },
                Qt::QueuedConnection);
        }
        return;
    }
    const int top = d->scroll.displayTop();
    updateStripRows(top + int(Y), top + int(Y) + kCellHeight);
}

void ChimeiCtl_B::SetChimei(const QString& text)
{
    d->syncScroll();
    if (text.isEmpty()) {
        d->clearStrip(d->strip.height());
        d->scroll.showBlank();
        d->timer->stop();
        d->paintedTop = 0;
        if (!publish(true))
            update();
        return;
    }
    // Encoded once: the cell count and every piece come from the same bytes.
    const QByteArray bytes = Cp932::encode(text);
    const ChimeiLayout layout = ChimeiLayout::forCells(int(bytes.size() / 2), d->mode);
    d->clearStrip(layout.stripHeight);
    const QStringList pieces = ChimeiLayout::piecesOf(bytes);
    // Pieces go in by row; their glyphs are made when they first show.
    d->strip.reserve(std::size_t(pieces.size()));
    const QRgb fore = toQColor(d->foreColor).rgb();
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        const int y = layout.pieceTop(int(k));
        if (y >= d->strip.height())
            continue;
        d->strip.add({kCellLeft, y, pieces[k], fore, d->fontMode, d->fontBold, false, DotCell()});
    }
    if (layout.scrolls)
        d->scroll.startScroll(d->clock->nowMs(), layout.stripHeight);
    else
        d->scroll.showStill();
    if (publish(true))
        return;
    scheduleTick();
    d->paintedTop = d->scroll.displayTop();
    update();
}

void ChimeiCtl_B::advanceScroll()
{
    if (d->screen)
        return;
    d->scroll.advance(d->clock->nowMs(), d->wakeDueMs);
    d->wakeDueMs = -1;
    const int top = d->scroll.displayTop();
    if (top != d->paintedTop) {
        // Only the rows the strip covered before or covers now change.
        const int before = d->paintedTop;
        d->paintedTop = top;
        const int from = std::min(before, top);
        const int to = std::max(before, top) + d->strip.height();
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
    const qint64 now = d->clock->nowMs();
    const qint64 ms = d->scroll.msUntilNextFrame(now);
    if (d->screen || ms < 0) {
        d->timer->stop();
        return;
    }
    d->wakeDueMs = now + ms;
    d->timer->start(int(ms));
}

QImage ChimeiCtl_B::stripImage() const
{
    QImage img(kStripWidth, d->strip.height(), QImage::Format_RGB32);
    img.fill(toQColor(d->backColor));
    d->strip.plot(img, 0, 0, d->strip.height(), *d->cells);
    return img;
}

int ChimeiCtl_B::stripHeight() const { return d->strip.height(); }

const ChimeiScroll& ChimeiCtl_B::scroll() const
{
    d->syncScroll();
    return d->scroll;
}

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

bool ChimeiCtl_B::event(QEvent* event)
{
    // A new native window (the control moved to another one): the screen is
    // made again for it at the next paint.
    if (event->type() == QEvent::WinIdChange)
        stopScreen();
    return QWidget::event(event);
}

void ChimeiCtl_B::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    publish(false);
}

void ChimeiCtl_B::paintEvent(QPaintEvent* event)
{
    if (d->onScreen) {
        if (!d->screen)
            startScreen();
        if (d->screen) {
            d->screen->expose();
            return;
        }
    }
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
