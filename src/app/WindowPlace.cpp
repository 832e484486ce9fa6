/*
 * Geometry for placing a window frame on one or more screens, in plain rectangles with no window
 * touched. Coverage is tested by subtracting screens from the frame; if something is left over, a
 * target screen is chosen by overlap, then by distance, and each axis is clamped into it on its
 * own. Nothing is stored between calls.
 */
#include "app/WindowPlace.h"

#include <QRegion>

#include <algorithm>
#include <limits>

namespace WindowPlace {

QPoint bottomRight(QSize frame, const QRect& screen)
{
    // QRect::right() is left + width - 1, hence the + 1: on a screen 0 to 1919, a 400 wide frame
    // starts at 1520.
    return {screen.right() + 1 - frame.width(), screen.bottom() + 1 - frame.height()};
}

bool fullyOnScreens(const QRect& frame, const QList<QRect>& screens)
{
    QRegion off(frame);
    for (const QRect& s : screens)
        off -= s;
    return off.isEmpty();
}

namespace {

qint64 area(const QRect& r)
{
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

// Squared distance between the rectangles (0 when they meet).
qint64 gap(const QRect& a, const QRect& b)
{
    const qint64 dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const qint64 dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return dx * dx + dy * dy;
}

int clampEdge(int start, int length, int lo, int span)
{
    // Also keeps std::clamp valid, whose upper bound must not fall below the lower.
    if (length >= span)
        return lo;
    return std::clamp(start, lo, lo + span - length);
}

} // namespace

QPoint pulledIn(const QRect& frame, const QList<QRect>& screens)
{
    if (screens.isEmpty() || fullyOnScreens(frame, screens))
        return frame.topLeft();
    const QRect* best = nullptr;
    qint64 bestArea = 0;
    for (const QRect& s : screens) {
        const qint64 a = area(s.intersected(frame));
        // Strictly greater: equal overlaps keep the earlier screen, and no overlap leaves best
        // null for the distance search.
        if (a > bestArea) {
            bestArea = a;
            best = &s;
        }
    }
    if (!best) {
        qint64 nearest = std::numeric_limits<qint64>::max();
        for (const QRect& s : screens) {
            if (const qint64 g = gap(s, frame); g < nearest) {
                nearest = g;
                best = &s;
            }
        }
    }
    return {clampEdge(frame.left(), frame.width(), best->left(), best->width()),
            clampEdge(frame.top(), frame.height(), best->top(), best->height())};
}

} // namespace WindowPlace
