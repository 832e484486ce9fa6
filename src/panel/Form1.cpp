/*
 * Builds the fare panel window and draws it at whole-number scales. Form1 creates the digits,
 * labels and stop name as children of one PanelSurface, which paints the picture behind them and
 * turns mouse input into signals for dragging and the menu. Places are kept at zoom 1 and
 * multiplied when used, so the window and the rendered image share one layout. While normal_ is
 * set the panel is a passenger screen: dragging is off, and position and zoom requests deal with
 * the saved window instead.
 */
#include "panel/Form1.h"
#include "panel/PassengerLayout.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <algorithm>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTime>
#include <QTimer>
#include <QWindow>

#include "controls/digit/M_Degit.h"
#include "controls/stopname/ChimeiCtl_B.h"
#include "panel/ClockText.h"
#include "panel/PanelArtwork.h"
#include "panel/PanelLabel.h"

namespace {

// Left edges at zoom 1. From index 1 on, each label starts one pixel right of its digit.
constexpr std::array<int, 7> kDigitX = {140, 130, 193, 256, 318, 381, 444};
constexpr std::array<int, 7> kLabelX = {79, 131, 194, 257, 319, 382, 445};
// A twip is 1/1440 inch, so at 96 dots per inch a pixel is 15 twips.
constexpr int kTwipsPerPixel = 15;

QFont seiriFont(int pixelSize, bool bold)
{
    // The size is set in pixels so that the text keeps its fit on the artwork whatever the
    // screen's dpi: 11.25 pt at 96 dpi is 15 pixels.
    QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

} // namespace

Form1::Form1(QWidget* parent, ScrollClock* scrollClock, bool artworkLater)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), artworkJob_(std::make_unique<PanelArtworkJob>())
{
    setFixedSize(kWidth, kHeight);
    surface_ = new PanelSurface(this);
    surface_->setObjectName(QStringLiteral("PanelSurface"));
    surface_->setGeometry(0, 0, kWidth, kHeight);
    // Qt does not clear the background first, so paintEvent() must fill each dirty pixel itself,
    // grey included.
    surface_->setAttribute(Qt::WA_OpaquePaintEvent);
    connect(surface_, &PanelSurface::backgroundPressed, this, &Form1::startDrag);
    // Moves count only in a manual drag; when the window system does the moving, dragging_ stays
    // false.
    connect(surface_, &PanelSurface::backgroundMoved, this, [this](QPoint global) {
        if (dragging_)
            move(global - dragOffset_);
    });
    connect(surface_, &PanelSurface::backgroundReleased, this, [this] { dragging_ = false; });
    connect(surface_, &PanelSurface::contextMenuRequested, this, &Form1::showContextMenu);
    QWidget* face = surface_;

    ChimeiCtl = new ChimeiCtl_B(face, scrollClock);
    placed_.push_back({ChimeiCtl, QPoint(40, 23), QSize(35, 192)});
    ChimeiCtl->setForeColor(0x80C0FF);
    ChimeiCtl->loadAppearance(0);

    for (int i = 0; i <= 6; ++i) {
        auto* d = new M_Degit(face);
        d->setObjectName(QStringLiteral("Degit_%1").arg(i));
        if (i == 0) {
            // The empty size leaves the digit its own size, and placeControls() only moves it.
            placed_.push_back({d, QPoint(kDigitX[0], 2), QSize()});
            d->hide();
        } else {
            d->setKeta(3);
            d->setDegitSize(2);
            d->setDegitStyle(1);
            placed_.push_back({d, QPoint(kDigitX[std::size_t(i)], 40), QSize()});
            connect(d, &M_Degit::DblClick, this, [this, i] { Q_EMIT Degit_DblClick(i); });
        }
        Degit[std::size_t(i)] = d;
    }

    for (int i = 0; i <= 6; ++i) {
        // The labels are not in placed_: each holds its own place at zoom 1 and scales it in its
        // setZoom().
        auto* l = new PanelLabel(face);
        l->setObjectName(QStringLiteral("lblSeiriNum_%1").arg(i));
        l->setAlignment(Qt::AlignCenter);
        l->setAttribute(Qt::WA_TranslucentBackground);
        l->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent;"));
        if (i == 0) {
            l->setPlace(QRect(79, 3, 52, 16));
            l->setText(QStringLiteral("１"));
            l->setFont(seiriFont(15, true));   // 11.25 pt
            l->hide();
        } else {
            l->setPlace(QRect(kLabelX[std::size_t(i)], 18, 54, 21));
            l->setText(QStringLiteral("10"));
            l->setFont(seiriFont(23, false));  // 17.25 pt
        }
        lblSeiriNum[std::size_t(i)] = l;
    }

    for (int i = 0; i < 2; ++i) {
        auto* t = new M_Degit(face);
        t->setObjectName(QStringLiteral("TimeDegit_%1").arg(i));
        t->setKeta(2);
        placed_.push_back({t, QPoint(i == 0 ? 363 : 390, 2), QSize(26, 20)});
        t->hide();
        TimeDegit[std::size_t(i)] = t;
    }

    // Set up but not started: no tick comes until start() is called. The slot takes the time as
    // text, so a caller can also show a time of its choice.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this,
            [this] { Timer1_Timer(QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))); });

    // Needs placed_ complete, as this is what first puts the digits and the stop name in position.
    placeControls();
    if (!artworkLater)
        takeArtwork();
}

void Form1::takeArtwork()
{
    // The job is gone after the first call, so later calls return at once and leave the pictures
    // alone.
    if (!artworkJob_)
        return;
    artworkJob_->take(imgRes[0], face_);
    artworkJob_.reset();
}

void Form1::setPicture(const QImage& picture)
{
    // Must come before the comparison below, which would otherwise miss the built-in picture while
    // imgRes[0] is still empty.
    takeArtwork();
    surface_->setPicture(picture);
    // QImage compares content, so an equal copy counts as built in too. The null test is needed
    // because a null picture would match an unfilled entry of imgRes.
    const bool builtIn = !picture.isNull()
        && std::any_of(imgRes.begin(), imgRes.end(), [&picture](const QImage& i) { return i == picture; });
    surface_->setContinueRightEdge(builtIn);
    const QRect names(0, 0, kWidth, kStationNamesBottom);
    for (int i = 1; i <= 6; ++i)
        lblSeiriNum[std::size_t(i)]->setCover(builtIn ? face_ : QImage(), names);
}

void Form1::placeControls()
{
    const int z = zoom_;
    for (const Placed& c : placed_) {
        // At zoom 2 the minute digits go from (390, 2), 26 x 20, to (780, 4), 52 x 40. A control
        // that sizes itself must already have got its zoom.
        if (c.size.isEmpty())
            c.widget->move(c.place * z);
        else
            c.widget->setGeometry(QRect(c.place * z, c.size * z));
    }
}

// Defined here because unique_ptr needs the complete PanelArtworkJob to delete it, and the header
// only declares that class.
Form1::~Form1() = default;

PanelPosition Form1::GetFormInfo() const
{
    // During the passenger screen this is the saved place, so a caller that stores it keeps the
    // normal window's position.
    const QPoint p = normal_ ? normal_->pos : frameGeometry().topLeft();
    return {p.x() * kTwipsPerPixel, p.y() * kTwipsPerPixel};
}

void Form1::SetFormInfo(const PanelPosition& position)
{
    // The division drops the remainder: 1510 twips give pixel 100, which reads back as 1500.
    move(position.Left / kTwipsPerPixel, position.Top / kTwipsPerPixel);
}

void Form1::applyWindowRegion()
{
    setMask(PassengerLayout::cutCorners(rect(), zoom_));
    update();
}

void Form1::Timer1_Timer(const QString& timeText)
{
    // "09:05:30" gives 9 and 5; a part that is missing or not a number gives 0.
    const ClockDigits c = ClockDigits::fromTimeText(timeText);
    TimeDegit[0]->setValue(double(c.hour));
    TimeDegit[1]->setValue(double(c.minute));
}

void Form1::startDrag(QPoint globalPos)
{
    if (normal_)
        return;   // the passenger screen stays where it is
    // When the system takes over the move, the manual drag must stay off or both would move the
    // window. There is no window handle before the native window exists.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    // The offset keeps the grabbed point under the pointer: window at (100, 100), press at (130,
    // 110), pointer now at (230, 160) puts the window at (200, 150).
    dragOffset_ = globalPos - frameGeometry().topLeft();
    dragging_ = true;
}

void Form1::showContextMenu(QPoint globalPos)
{
    // Built anew for each opening, so checks and enabled items match the present state. exec()
    // blocks until the menu closes, which lets it live on the stack.
    QMenu menu(this);
    QMenu* sizes = menu.addMenu(QStringLiteral("表示倍率(&Z)"));
    // With no screen the size is invalid and nothing fits, which leaves zoom 1 and the current
    // one. On 1920 x 1080 zoom 3 fits (1569 x 720), but zoom 4 needs 2092 pixels of width.
    const QSize room = screen() ? screen()->geometry().size() : QSize();
    for (int z = 1; z <= kMaxZoom; ++z) {
        QAction* a = sizes->addAction(QStringLiteral("%1 倍").arg(z));
        a->setCheckable(true);
        a->setChecked(z == zoom_);
        // A size larger than the screen could not be seen whole (the first always can).
        a->setEnabled(z == 1 || z == zoom_ || zoomFits(z, room));
        connect(a, &QAction::triggered, this, [this, z] { setZoom(z); });
    }
    sizes->setEnabled(!normal_);
    QAction* full = menu.addAction(QStringLiteral("全画面表示"));
    full->setCheckable(true);
    full->setChecked(normal_.has_value());
    connect(full, &QAction::triggered, this, [this] {
        if (normal_)
            leavePassengerScreen();
        else
            showPassengerScreen(screen());
    });
    menu.addSeparator();
    QAction* start = menu.addAction(QStringLiteral("録画開始…"));
    // Choosing an item only sends a request; these two items swap when setRecording() is called.
    start->setEnabled(!recording_);
    connect(start, &QAction::triggered, this, &Form1::recordStartRequested);
    QAction* stop = menu.addAction(QStringLiteral("録画停止"));
    stop->setEnabled(recording_);
    connect(stop, &QAction::triggered, this, &Form1::recordStopRequested);
    menu.addSeparator();
    QAction* help = menu.addAction(QStringLiteral("ヘルプ"));
    help->setShortcut(QKeySequence::HelpContents);
    connect(help, &QAction::triggered, this, &Form1::helpRequested);
    menu.exec(globalPos);
}

void Form1::setZoom(int zoom)
{
    // 0 becomes 1 and 9 becomes 4, so callers may pass a stored value unchecked.
    zoom = std::clamp(zoom, 1, kMaxZoom);
    if (normal_) {
        // For when the passenger screen is left.
        if (normal_->zoom != zoom) {
            // Only the saved zoom changes, yet the signal goes out, so a listener hears of the new
            // setting while zoom() still gives the one on screen.
            normal_->zoom = zoom;
            Q_EMIT zoomChanged(zoom);
        }
        return;
    }
    if (zoom == zoom_)
        return;
    applyZoom(zoom);
    Q_EMIT zoomChanged(zoom);
}

void Form1::applyZoom(int zoom)
{
    // Set first, because placeControls() and the window region read it. The region also needs the
    // new window size, so it comes last. No signal is sent here; setZoom() does that.
    zoom_ = zoom;
    setFixedSize(kWidth * zoom, kHeight * zoom);
    surface_->setZoom(zoom);
    surface_->setGeometry(0, 0, kWidth * zoom, kHeight * zoom);
    ChimeiCtl->setZoom(zoom);
    for (M_Degit* d : Degit)
        d->setZoom(zoom);
    for (M_Degit* d : TimeDegit)
        d->setZoom(zoom);
    for (PanelLabel* l : lblSeiriNum)
        l->setZoom(zoom);
    placeControls();
    applyWindowRegion();
}

void Form1::renderPanel(QPainter& p, int factor) const
{
    factor = std::max(factor, 1);
    surface_->paintScaled(p, factor);
    // Children in stacking order, each at its place at zoom 1 times the factor.
    for (QObject* o : surface_->children()) {
        // isHidden() is true only for a control that was itself hidden, so the panel can be drawn
        // while its window is not on screen.
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isHidden())
            continue;
        // Each control moves the painter's origin; without save and restore the shifts would add
        // up.
        p.save();
        if (auto* label = qobject_cast<PanelLabel*>(w)) {
            p.translate(label->place().topLeft() * factor);
            label->paintScaled(p, factor);
        } else {
            // A child that is neither a label nor in placed_ has no known place and is not drawn.
            const auto it = std::find_if(placed_.begin(), placed_.end(), [w](const Placed& c) { return c.widget == w; });
            if (it != placed_.end()) {
                p.translate(it->place * factor);
                if (auto* d = qobject_cast<M_Degit*>(w))
                    d->paintScaled(p, factor);
                else if (auto* c = qobject_cast<ChimeiCtl_B*>(w))
                    c->paintScaled(p, factor);
            }
        }
        p.restore();
    }
}

QImage Form1::panelImage(int factor) const
{
    factor = std::max(factor, 1);
    // A new QImage holds undefined pixels; the grey fill in paintScaled() covers them all. The
    // window's cut corners are not applied, so the image is a full rectangle.
    QImage img(kWidth * factor, kHeight * factor, QImage::Format_RGB32);
    QPainter p(&img);
    renderPanel(p, factor);
    return img;
}

void PanelSurface::setZoom(int zoom)
{
    zoom_ = std::max(zoom, 1);
    update();
}

void PanelSurface::paintScaled(QPainter& p, int factor) const
{
    // Grey goes down first over the full panel, then the picture, then the repeated column, so
    // each layer covers the one before.
    p.fillRect(QRect(0, 0, Form1::kWidth * factor, Form1::kHeight * factor), QColor(128, 128, 128));
    p.drawImage(QRect(QPoint(0, 0), picture_.size() * factor), picture_);
    const QRect edge = rightEdge();
    if (!edge.isEmpty())
        p.drawImage(QRect(QPoint(picture_.width(), 0) * factor, edge.size() * factor), picture_, edge);
}

void PanelSurface::setPicture(const QImage& picture)
{
    picture_ = picture;
    update();
}

void PanelSurface::setContinueRightEdge(bool on)
{
    continueRightEdge_ = on;
    update();
}

QRect PanelSurface::rightEdge() const
{
    if (!continueRightEdge_ || picture_.isNull() || picture_.width() >= Form1::kWidth)
        return {};
    // The last column only, as high as the picture but no higher than the panel. A picture 522
    // wide gives column 521, drawn again at x = 522.
    return QRect(picture_.width() - 1, 0, 1, std::min(picture_.height(), Form1::kHeight));
}

void PanelSurface::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const int z = zoom_;
    const QRect dirty = event->rect();
    const QRect shown = QRect(QPoint(0, 0), picture_.size() * z);
    // Uncovered parts of a smaller user picture show grey.
    for (const QRect& r : QRegion(dirty) - shown)
        p.fillRect(r, QColor(128, 128, 128));
    // Drawn after the grey, which also fell on this strip because it lies outside the picture.
    if (const QRect edge = rightEdge(); !edge.isEmpty()) {
        const QRect strip(QPoint(picture_.width(), 0) * z, edge.size() * z);
        if (strip.intersects(dirty)) {
            p.save();
            p.setClipRect(dirty);
            p.drawImage(strip, picture_, edge);
            p.restore();
        }
    }
    const QRect part = dirty.intersected(shown);
    if (part.isEmpty())
        return;
    // At zoom 1 widget and picture pixels are the same, so the dirty part is copied without
    // scaling.
    if (z == 1) {
        p.drawImage(part.topLeft(), picture_, part);
        return;
    }
    // The picture's whole pixels under the dirty part, each repeated z times.
    const QRect source(part.left() / z, part.top() / z, part.right() / z - part.left() / z + 1,
                       part.bottom() / z - part.top() / z + 1);
    // Whole pixels can reach past the dirty part, so the clip holds them back. At zoom 2 a part
    // from x 5 to 8 needs picture columns 2 to 4, which cover 4 to 9.
    p.setClipRect(part);
    p.drawImage(QRect(source.topLeft() * z, source.size() * z), picture_, source);
}

void PanelSurface::mousePressEvent(QMouseEvent* event)
{
    // Presses on the controls are theirs; only the background drags the panel.
    if (childAt(event->position().toPoint()) != nullptr)
        return;
    // The right button only notes its place here; the release decides whether it was a click.
    if (event->button() == Qt::LeftButton)
        Q_EMIT backgroundPressed(event->globalPosition().toPoint());
    else if (event->button() == Qt::RightButton)
        rightPressAt_ = event->globalPosition().toPoint();
}

void PanelSurface::mouseMoveEvent(QMouseEvent* event)
{
    // Sent for each move with the left button down; Form1 decides whether a drag is on.
    if (event->buttons() & Qt::LeftButton)
        Q_EMIT backgroundMoved(event->globalPosition().toPoint());
}

void PanelSurface::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        Q_EMIT backgroundReleased();
    } else if (event->button() == Qt::RightButton && rightPressAt_) {
        // A right click opens the menu; a right drag does nothing at all.
        const QPoint at = event->globalPosition().toPoint();
        // The distance is the sum of both axes: 2 across and 1 down still opens the menu, 2 and 2
        // does not.
        if ((at - *rightPressAt_).manhattanLength() <= 3)
            Q_EMIT contextMenuRequested(at);
        // Cleared after a click or a drag, so a later release without its own press on the
        // background does nothing.
        rightPressAt_.reset();
    }
}

void PanelSurface::contextMenuEvent(QContextMenuEvent* event)
{
    // The mouse opens the menu on release (above); this is the keyboard's menu key.
    if (event->reason() != QContextMenuEvent::Mouse && childAt(event->pos()) == nullptr)
        Q_EMIT contextMenuRequested(event->globalPos());
}

void Form1::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open; whoever receives closeRequested() decides what
    // happens.
    event->ignore();
    Q_EMIT closeRequested();
}
