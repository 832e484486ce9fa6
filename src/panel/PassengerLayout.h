#pragma once
// Where the panel stands on a passenger screen: the largest whole factor that
// fits, centred; and which screen a --fullscreen=SCREEN word names.
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QStringList>

struct PassengerLayout {
    int factor = 1;
    QRect panel;   // in screen coordinates relative to the screen's top-left

    static PassengerLayout fit(QSize screen, QSize panel);

    // The panel's rounded outline at a zoom: `r` without the z x z corner squares (a
    // 2 x 2 corner ellipse cuts exactly the corner pixel).
    static QRegion cutCorners(QRect r, int z);

    // The index into `screenNames` of "1", "2" ... (counting from 1) or of a
    // screen's own name; -1 when none. Empty: `current`.
    static int chooseScreen(const QString& word, const QStringList& screenNames, int current);
};
