/*
 * Works out the panel's zoom and position on a screen, which screen a word selects, and the
 * panel's outline without its corners.
 */
#include "panel/PassengerLayout.h"

#include <algorithm>

PassengerLayout PassengerLayout::fit(QSize screen, QSize panel)
{
    PassengerLayout l;
    if (panel.isEmpty())
        return l;
    // A screen smaller than the panel still shows it at its own size, centred and cut.
    l.factor = std::max(1, std::min(screen.width() / panel.width(), screen.height() / panel.height()));
    const QSize size = panel * l.factor;
    // A 522 x 240 panel on 1920 x 1080 gets factor min(3, 4) = 3, so 1566 x 720 at (177, 180). On
    // a smaller screen the origin turns negative.
    l.panel = QRect(QPoint((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2), size);
    return l;
}

int PassengerLayout::chooseScreen(const QString& word, const QStringList& screenNames, int current)
{
    if (word.isEmpty())
        return current >= 0 && current < screenNames.size() ? current : -1;
    bool isNumber = false;
    const int n = word.toInt(&isNumber);
    // A number is never tried as a name: "3" with two screens gives -1.
    if (isNumber)
        return n >= 1 && n <= screenNames.size() ? n - 1 : -1;
    return int(screenNames.indexOf(word));
}

QRegion PassengerLayout::cutCorners(QRect r, int z)
{
    QRegion region(r);
    region -= QRegion(r.left(), r.top(), z, z);
    region -= QRegion(r.right() + 1 - z, r.top(), z, z);
    region -= QRegion(r.left(), r.bottom() + 1 - z, z, z);
    region -= QRegion(r.right() + 1 - z, r.bottom() + 1 - z, z, z);
    return region;
}
