#include "preview/SeirikenPreview.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "preview/TicketPluginReader.h"

SeirikenPreview::SeirikenPreview(QWidget* parent) : QWidget(parent)
{
    MnuHide_ = new QMenu(this);
    MnuHide_->setObjectName(QStringLiteral("MnuHide"));
    QAction* copy = MnuHide_->addAction(QStringLiteral("コピー(&C)"));
    copy->setObjectName(QStringLiteral("MnuHideCopy"));
    connect(copy, &QAction::triggered, this, [this] { MnuHideCopy_Click(); });
    setAttribute(Qt::WA_OpaquePaintEvent);
    setPictureSize(kDesignWidth, kDesignHeight);
}

void SeirikenPreview::clear()
{
    image_.fill(Qt::white);
    update();
}

void SeirikenPreview::setPictureSize(int w, int h)
{
    // A picture is never empty nor larger than any plug-in may declare.
    w = std::clamp(w, 1, TicketPluginReader::kMaxPictureSide);
    h = std::clamp(h, 1, TicketPluginReader::kMaxPictureSide);
    QImage next(w, h, QImage::Format_RGB32);
    next.fill(Qt::white);
    image_ = next;
    resize(w, h);
    update();
}

void SeirikenPreview::MnuHideCopy_Click()
{
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setImage(image_);
}

void SeirikenPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.drawImage(0, 0, image_);
}

void SeirikenPreview::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        MnuHide_->popup(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SeirikenPreview::contextMenuEvent(QContextMenuEvent* event)
{
    // The ticket's own menu, which the right press has opened already: the event must not
    // reach the console and open its menu as well.
    if (event->reason() != QContextMenuEvent::Mouse)
        MnuHide_->popup(event->globalPos());
    event->accept();
}
