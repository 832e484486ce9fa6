#include "panel/PanelLabel.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

void PanelLabel::setPlace(const QRect& place)
{
    place_ = place;
    setGeometry(QRect(place.topLeft() * zoom_, place.size() * zoom_));
}

void PanelLabel::setZoom(int zoom)
{
    const QRect at = place();
    zoom_ = std::max(zoom, 1);
    setPlace(at);
    update();
}

void PanelLabel::paintScaled(QPainter& p, int factor) const
{
    p.save();
    p.scale(factor, factor);
    p.setFont(font());
    style()->drawItemText(&p, QRect(QPoint(0, 0), place_.size()), int(alignment()), palette(), isEnabled(), text(),
                          foregroundRole());
    p.restore();
}

void PanelLabel::paintEvent(QPaintEvent* event)
{
    if (zoom_ == 1) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    paintScaled(p, zoom_);
}
