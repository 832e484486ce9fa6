// The panel as a passenger screen (Form1's members for it).
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "panel/Form1.h"
#include "panel/PassengerLayout.h"

void Form1::showPassengerScreen(QScreen* target)
{
    if (!target)
        target = QGuiApplication::primaryScreen();
    if (!target)
        return;
    if (!normal_)
        normal_ = NormalPlace{frameGeometry().topLeft(), zoom_};
    const QRect area = target->geometry();
    const PassengerLayout layout = PassengerLayout::fit(area.size(), QSize(kWidth, kHeight));
    applyZoom(layout.factor);
    // The whole screen, black around the panel; no rounded corners to cut.
    setFixedSize(area.size());
    surface()->move(layout.panel.topLeft());
    clearMask();
    if (QWindow* w = windowHandle())
        w->setScreen(target);
    setGeometry(area);
    showFullScreen();
    raise();
    activateWindow();
    update();
    Q_EMIT passengerScreenChanged(true);
}

void Form1::leavePassengerScreen()
{
    if (!normal_)
        return;
    const NormalPlace was = *normal_;
    normal_.reset();
    showNormal();
    surface()->move(0, 0);
    applyZoom(was.zoom);   // the window's size, controls and rounded region as before
    move(was.pos);
    Q_EMIT passengerScreenChanged(false);
}

void Form1::keyPressEvent(QKeyEvent* event)
{
    if (normal_ && event->key() == Qt::Key_Escape) {
        leavePassengerScreen();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Form1::paintEvent(QPaintEvent*)
{
    // Only seen around the panel on a passenger screen.
    QPainter(this).fillRect(rect(), Qt::black);
}

void Form1::contextMenuEvent(QContextMenuEvent* event)
{
    // The black around the panel offers the menu too, so the screen can be left.
    showContextMenu(event->globalPos());
}
