#include "app/ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// A seven-segment digit at x (the SVG's coordinates); lit: bits a b c d e f g.
void digit(QPainter& p, int x, unsigned lit)
{
    const QRect segments[7] = {
        {x + 1, 27, 8, 2},  // a
        {x + 8, 28, 2, 9},  // b
        {x + 8, 37, 2, 9},  // c
        {x + 1, 45, 8, 2},  // d
        {x, 37, 2, 9},      // e
        {x, 28, 2, 9},      // f
        {x + 1, 36, 8, 2},  // g
    };
    for (int i = 0; i < 7; ++i)
        p.fillRect(segments[i], (lit >> (6 - i)) & 1 ? QColor(0xf8, 0xd2, 0x72) : QColor(0x3a, 0x3a, 0x3a));
}

QPixmap draw(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    p.setPen(QPen(QColor(0x8a, 0x8a, 0x8a), 2));
    p.setBrush(QColor(0x2b, 0x2b, 0x2b));
    p.drawRoundedRect(QRectF(2, 10, 60, 44), 6, 6);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor panel(0x10, 0x10, 0x10);
    p.fillRect(QRect(6, 14, 40, 8), panel);
    p.fillRect(QRect(6, 25, 40, 25), panel);
    p.fillRect(QRect(49, 14, 9, 36), panel);
    // The ticket numbers as small white marks: no font is looked up at start.
    for (int i = 0; i < 3; ++i)
        p.fillRect(QRect(11 + 14 * i, 16, 2, 5), Qt::white);
    digit(p, 7, 0b1101101);    // 2
    digit(p, 21, 0b0110000);   // 1
    digit(p, 35, 0b1111110);   // 0
    const QRect dots[] = {{51, 17, 2, 2}, {54, 17, 2, 2}, {51, 21, 5, 2}, {52, 25, 3, 2}, {51, 30, 2, 2}, {54, 30, 2, 2},
                          {51, 34, 5, 2}, {51, 38, 2, 2}, {54, 38, 2, 2}, {51, 42, 5, 2}, {52, 46, 3, 2}};
    for (const QRect& r : dots)
        p.fillRect(r, QColor(0xff, 0xff, 0x00));
    return pixmap;
}

} // namespace

QIcon ProgramIcon::icon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(draw(size));
    return icon;
}
