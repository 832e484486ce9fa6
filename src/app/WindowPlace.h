#pragma once
// Where a window goes on the screens, by its frame (the window manager's border
// and title bar included).
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace WindowPlace {

// The frame's bottom-right corner on the screen's.
QPoint bottomRight(QSize frame, const QRect& screen);

// True when no part of the frame is off every screen.
bool fullyOnScreens(const QRect& frame, const QList<QRect>& screens);

// Where the frame goes to be fully on a screen: unchanged when it already is on
// the screens; else the nearest place inside the screen it is mostly on (the one
// nearest to it when it is on none). A frame larger than its screen keeps its
// top-left corner on it.
QPoint pulledIn(const QRect& frame, const QList<QRect>& screens);

} // namespace WindowPlace
