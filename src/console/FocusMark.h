#pragma once
// The focus mark of the console's own painted controls: a one-pixel frame in the
// outline colour the style gives a focused button, where the style's own frame
// would not show (a navy check box, yellow buttons, the scroll bars).
#include <QColor>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

namespace FocusMark {

// As the style shows a focus: once the keyboard has moved it.
inline bool shownByStyle(const QWidget& w)
{
    QStyleOption opt;
    opt.initFrom(&w);
    return (opt.state & QStyle::State_HasFocus) && (opt.state & QStyle::State_KeyboardFocusChange);
}

inline QColor outline(const QWidget& w)
{
    return w.palette().color(QPalette::Highlight).darker(125);
}

inline void draw(QPainter& p, const QRect& r, const QColor& colour)
{
    p.save();
    p.setPen(colour);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.restore();
}

} // namespace FocusMark
