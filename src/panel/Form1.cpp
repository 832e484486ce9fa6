#include "panel/Form1.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTime>
#include <QTimer>
#include <QWindow>

#include "controls/digit/M_Degit.h"
#include "controls/stopname/ChimeiCtl_B.h"
#include "panel/ClockText.h"
#include "panel/PanelArtwork.h"

namespace {

constexpr std::array<int, 7> kDigitX = {140, 130, 193, 256, 318, 381, 444};
constexpr std::array<int, 7> kLabelX = {79, 131, 194, 257, 319, 382, 445};
constexpr int kTwipsPerPixel = 15;

QFont seiriFont(int pixelSize, bool bold)
{
    QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

} // namespace

Form1::Form1(QWidget* parent, ScrollClock* scrollClock)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);

    ChimeiCtl = new ChimeiCtl_B(this, scrollClock);
    ChimeiCtl->setGeometry(40, 23, 35, 192);
    ChimeiCtl->setForeColor(0x80C0FF);
    ChimeiCtl->loadAppearance(0);

    for (int i = 0; i <= 6; ++i) {
        auto* d = new M_Degit(this);
        d->setObjectName(QStringLiteral("Degit_%1").arg(i));
        if (i == 0) {
            d->move(kDigitX[0], 2);
            d->hide();
        } else {
            d->setKeta(3);
            d->setDegitSize(2);
            d->setDegitStyle(1);
            d->move(kDigitX[std::size_t(i)], 40);
            connect(d, &M_Degit::DblClick, this, [this, i] { Q_EMIT Degit_DblClick(i); });
        }
        Degit[std::size_t(i)] = d;
    }

    for (int i = 0; i <= 6; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QStringLiteral("lblSeiriNum_%1").arg(i));
        l->setAlignment(Qt::AlignCenter);
        l->setAttribute(Qt::WA_TranslucentBackground);
        l->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent;"));
        if (i == 0) {
            l->setGeometry(79, 3, 52, 16);
            l->setText(QStringLiteral("１"));
            l->setFont(seiriFont(15, true));   // 11.25 pt
            l->hide();
        } else {
            l->setGeometry(kLabelX[std::size_t(i)], 18, 54, 21);
            l->setText(QStringLiteral("10"));
            l->setFont(seiriFont(23, false));  // 17.25 pt
        }
        lblSeiriNum[std::size_t(i)] = l;
    }

    for (int i = 0; i < 2; ++i) {
        auto* t = new M_Degit(this);
        t->setObjectName(QStringLiteral("TimeDegit_%1").arg(i));
        t->setKeta(2);
        t->setGeometry(i == 0 ? 363 : 390, 2, 26, 20);
        t->hide();
        TimeDegit[std::size_t(i)] = t;
    }

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this,
            [this] { Timer1_Timer(QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))); });

    imgRes[0] = builtInPanelArtwork();
}

void Form1::setPicture(const QImage& picture)
{
    picture_ = picture;
    update();
}

PanelPosition Form1::GetFormInfo() const
{
    const QPoint p = frameGeometry().topLeft();
    return {p.x() * kTwipsPerPixel, p.y() * kTwipsPerPixel};
}

void Form1::SetFormInfo(const PanelPosition& position)
{
    move(position.Left / kTwipsPerPixel, position.Top / kTwipsPerPixel);
}

void Form1::applyWindowRegion()
{
    // A 2 x 2 corner ellipse cuts exactly the corner pixel of each corner.
    const QRect r = rect();
    QRegion region(r);
    region -= QRegion(r.left(), r.top(), 1, 1);
    region -= QRegion(r.right(), r.top(), 1, 1);
    region -= QRegion(r.left(), r.bottom(), 1, 1);
    region -= QRegion(r.right(), r.bottom(), 1, 1);
    setMask(region);
    update();
}

void Form1::Timer1_Timer(const QString& timeText)
{
    const ClockDigits c = ClockDigits::fromTimeText(timeText);
    TimeDegit[0]->setValue(double(c.hour));
    TimeDegit[1]->setValue(double(c.minute));
}

void Form1::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Uncovered parts of a smaller user picture show grey.
    p.fillRect(rect(), QColor(128, 128, 128));
    p.drawImage(0, 0, picture_);
}

void Form1::mousePressEvent(QMouseEvent* event)
{
    // Presses on the controls are theirs; only the background drags the panel.
    if (event->button() != Qt::LeftButton || childAt(event->position().toPoint()) != nullptr)
        return;
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    dragging_ = true;
}

void Form1::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - dragOffset_);
}

void Form1::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
}

void Form1::closeEvent(QCloseEvent* event)
{
    event->ignore();
    Q_EMIT closeRequested();
}
