// The panel as a passenger screen (Form1's members for it).
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "panel/Form1.h"
#include "panel/PassengerLayout.h"

namespace {

// The panel's corner pixels, cut by its window region at other times, as black
// squares over its face (the black of the screen around it).
void showCorners(QWidget* panel, QRect face, int z)
{
    const QString name = QStringLiteral("passengerCorner");
    QList<QWidget*> corners = panel->findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly);
    while (z > 0 && corners.size() < 4) {
        auto* c = new QWidget(panel);
        c->setObjectName(name);
        c->setAttribute(Qt::WA_TransparentForMouseEvents);
        c->setAutoFillBackground(true);
        QPalette p = c->palette();
        p.setColor(QPalette::Window, Qt::black);
        c->setPalette(p);
        corners << c;
    }
    const QList<QPoint> at{face.topLeft(), QPoint(face.right() + 1 - z, face.top()),
                           QPoint(face.left(), face.bottom() + 1 - z), QPoint(face.right() + 1 - z, face.bottom() + 1 - z)};
    for (int i = 0; i < corners.size(); ++i) {
        corners[i]->setVisible(z > 0);
        if (z > 0) {
            corners[i]->setGeometry(QRect(at[i], QSize(z, z)));
            corners[i]->raise();
        }
    }
}

} // namespace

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
    // The whole screen, black around the panel, the panel's face with its corners cut.
    setFixedSize(area.size());
    surface()->move(layout.panel.topLeft());
    clearMask();
    showCorners(this, QRect(layout.panel.topLeft(), surface()->size()), layout.factor);
    QWindow* w = windowHandle();
    // Another X screen (not a monitor of this one): the window is made again there,
    // and only a window shown anew is mapped on it.
    const bool otherDisplayScreen = w && w->screen() && !w->screen()->virtualSiblings().contains(target);
    if (otherDisplayScreen)
        hide();
    if (w)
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
    showCorners(this, {}, 0);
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
