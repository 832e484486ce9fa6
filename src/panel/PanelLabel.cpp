/*
 * Keeps a label's place in panel pixels and derives the widget's geometry from it by the zoom.
 * Painting goes from the cover picture to the text on top; at zoom 1 QLabel draws the text itself,
 * otherwise a scaled painter does.
 */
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
    // Read before zoom_ changes, because place() returns the geometry at zoom 1 and the stored
    // place otherwise.
    const QRect at = place();
    zoom_ = std::max(zoom, 1);
    setPlace(at);
    update();
}

void PanelLabel::setCover(const QImage& face, const QRect& area)
{
    coverFace_ = face;
    coverArea_ = area;
    update();
}

void PanelLabel::paintCover(QPainter& p, int factor) const
{
    if (coverFace_.isNull())
        return;
    const QRect at = place();
    const QRect part = coverArea_.intersected(at).intersected(coverFace_.rect());
    if (part.isEmpty())
        return;
    p.drawImage(QRect((part.topLeft() - at.topLeft()) * factor, part.size() * factor), coverFace_, part);
}

void PanelLabel::paintScaled(QPainter& p, int factor) const
{
    paintCover(p, factor);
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
        {
            // This painter must end before QLabel opens its own on the same widget.
            QPainter p(this);
            paintCover(p, 1);
        }
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    paintScaled(p, zoom_);
}
