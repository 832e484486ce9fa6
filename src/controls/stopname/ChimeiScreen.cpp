/*
 * Runs the scroll and paints its frames on a separate thread, while callers leave their requests
 * under a mutex. publish() and expose() store what changed and wake the loop in run(); frame()
 * takes it over under the lock and draws after releasing it, so a slow draw does not hold up the
 * callers. draw() chooses between shifting the rows already shown and repainting, and putRows()
 * builds the rows to send. The picture, the painted top and the image buffers are used without the
 * lock, so frame() must not run on two threads at once.
 */
#include "controls/stopname/ChimeiScreen.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "controls/stopname/ScrollClock.h"
#include "platform/DirectSurface.h"

namespace {

// Each pixel of src as a z x z square of dst.
void replicate(const QImage& src, int z, QImage& dst)
{
    const QSize size = src.size() * z;
    if (dst.size() != size)
        dst = QImage(size, QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(dst.scanLine(y * z));
        for (int x = 0; x < src.width(); ++x)
            std::fill_n(out + x * z, z, in[x]);
        // The first of the z rows is finished by now, so the others are plain copies of it.
        for (int k = 1; k < z; ++k)
            std::memcpy(dst.scanLine(y * z + k), out, std::size_t(size.width()) * sizeof(QRgb));
    }
}

} // namespace

ChimeiScreen::ChimeiScreen(std::unique_ptr<DirectSurface> surface, const ScrollClock& clock,
                           std::shared_ptr<ChimeiCells> cells)
    : surface_(std::move(surface)), clock_(clock), cells_(std::move(cells))
{
}

ChimeiScreen::~ChimeiScreen()
{
    {
        // Set under the lock, so it cannot slip in between the loop's test of the flag and its
        // sleep, which would leave join() waiting.
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void ChimeiScreen::start()
{
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "stop-name");
        run();
    });
}

void ChimeiScreen::publish(std::optional<Picture> picture, const std::function<void(ChimeiScroll&)>& change)
{
    {
        const std::lock_guard lock(mutex_);
        // A picture not yet taken by frame() is replaced: only the newest one is drawn.
        if (picture)
            pending_ = std::move(picture);
        if (change) {
            change(scroll_);
            // The planned wake-up belonged to the scroll before the change; kept, it would excuse
            // lateness the new scroll never planned.
            wakeDueMs_ = -1;
        }
        told_ = true;
    }
    wake_.notify_one();
}

void ChimeiScreen::expose()
{
    {
        const std::lock_guard lock(mutex_);
        exposed_ = true;
        told_ = true;
    }
    wake_.notify_one();
}

ChimeiScroll ChimeiScreen::scroll() const
{
    const std::lock_guard lock(mutex_);
    return scroll_;
}

void ChimeiScreen::run()
{
    std::unique_lock lock(mutex_);
    while (!quit_) {
        lock.unlock();
        const qint64 next = frame(clock_.nowMs());
        lock.lock();
        // The flag is tested before sleeping, so a publish() that arrived while frame() was
        // drawing makes the wait return at once.
        const auto told = [this] { return quit_ || told_; };
        if (next < 0)
            wake_.wait(lock, told);
        else
            wake_.wait_for(lock, std::chrono::milliseconds(next), told);
    }
}

qint64 ChimeiScreen::frame(qint64 nowMs)
{
    bool full = false;
    bool exposed = false;
    int top = 0;
    qint64 next = -1;
    {
        const std::lock_guard lock(mutex_);
        if (pending_) {
            picture_ = std::move(*pending_);
            pending_.reset();
            full = true;
        }
        exposed = exposed_;
        exposed_ = false;
        told_ = false;
        if (scroll_.running())
            scroll_.advance(nowMs, wakeDueMs_);
        wakeDueMs_ = -1;
        top = scroll_.displayTop();
        next = scroll_.msUntilNextFrame(nowMs);
        // Tells the next advance() that this sleep was planned: at 5000 with 300 ms to go, waking
        // at 5302 counts as 2 ms late, not 302.
        if (next >= 0)
            wakeDueMs_ = nowMs + next;
    }
    draw(top, full, exposed);
    return next;
}

void ChimeiScreen::draw(int top, bool full, bool exposed)
{
    const int z = picture_.zoom;
    const QSize size = picture_.control * z;
    // A resized surface cannot be shifted from its old contents, so everything is drawn again.
    if (size != surfaceSize_) {
        surface_->resize(size);
        surfaceSize_ = size;
        full = true;
    }
    if (size.isEmpty())
        return;
    const int rows = std::min(picture_.window.height(), picture_.control.height());
    if (!full && top != paintedTop_) {
        // The strip rose by delta rows: the window moves up and only its bottom
        // rows are new. Anything else (a wrap) draws the whole window.
        const int delta = paintedTop_ - top;
        // With 192 rows, a top going from 10 to 7 shifts the window up by 3 and draws rows 189 to
        // 191. A wrap sends the top back down, delta turns negative, and the window is redrawn.
        if (delta > 0 && delta < rows) {
            surface_->scrollUp(delta * z, rows * z);
            putRows(rows - delta, rows, top);
        } else {
            full = true;
        }
    } else if (!full && !exposed) {
        return;
    }
    // A full draw runs to the control's height, not the window's, so the face below the window is
    // painted too.
    if (full)
        putRows(0, picture_.control.height(), top);
    paintedTop_ = top;
    surface_->present();
}

void ChimeiScreen::putRows(int from, int to, int top)
{
    const QSize window = picture_.window;
    const QSize control = picture_.control;
    to = std::min(to, control.height());
    if (from >= to)
        return;
    const int n = to - from;
    if (band_.size() != QSize(control.width(), n))
        band_ = QImage(control.width(), n, QImage::Format_RGB32);
    band_.fill(picture_.face);
    // Zero or negative when the band starts below the window; then the band holds nothing but the
    // face colour.
    const int shownRows = std::min(to, window.height()) - from;
    const int shownColumns = std::min(control.width(), window.width());
    if (shownRows > 0 && shownColumns > 0) {
        if (windowRows_.size() != QSize(window.width(), shownRows))
            windowRows_ = QImage(window.width(), shownRows, QImage::Format_RGB32);
        windowRows_.fill(picture_.back);
        // Control row `from` is strip row from - top, and that becomes image row 0. With top -40,
        // rows 189 to 191 show strip rows 229 to 231.
        picture_.strip.plot(windowRows_, from - top, from - top, from + shownRows - top, *cells_);
        for (int y = 0; y < shownRows; ++y)
            std::memcpy(band_.scanLine(y), windowRows_.constScanLine(y), std::size_t(shownColumns) * sizeof(QRgb));
    }
    if (picture_.zoom == 1) {
        surface_->put(band_, QPoint(0, from));
        return;
    }
    replicate(band_, picture_.zoom, scaled_);
    surface_->put(scaled_, QPoint(0, from * picture_.zoom));
}
