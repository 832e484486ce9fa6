// Where a window's frame goes on the screens.
#include <gtest/gtest.h>

#include "app/WindowPlace.h"

TEST(WindowPlace, TheStartPlaceMeetsTheScreensCornerWithTheFrame)
{
    EXPECT_EQ(WindowPlace::bottomRight(QSize(355, 199), QRect(0, 0, 1600, 900)), QPoint(1245, 701));
    EXPECT_EQ(WindowPlace::bottomRight(QSize(355, 199), QRect(1600, 0, 1280, 1024)), QPoint(2525, 825));
}

TEST(WindowPlace, AFramePartlyOffEveryScreenIsPulledIntoTheScreenItIsMostlyOn)
{
    const QList<QRect> one = {QRect(0, 0, 1600, 900)};
    // Two screens side by side, the right one taller.
    const QList<QRect> two = {QRect(0, 0, 1600, 900), QRect(1600, 0, 1280, 1024)};
    struct Row {
        const char* name;
        QList<QRect> screens;
        QRect frame;
        QPoint expected;
    } rows[] = {
        {"inside stays", one, QRect(100, 100, 355, 199), QPoint(100, 100)},
        // The place of a 1920 x 1080 screen on a 1600 x 900 one.
        {"off the bottom right", one, QRect(1565, 880, 355, 199), QPoint(1245, 701)},
        {"off the left", one, QRect(-30, 300, 355, 199), QPoint(0, 300)},
        {"off the top", one, QRect(400, -5, 355, 199), QPoint(400, 0)},
        {"far off, no screen touched", one, QRect(100000, 100000, 523, 240), QPoint(1077, 660)},
        {"far off to the left", one, QRect(-50000, 20, 355, 199), QPoint(0, 20)},
        // Across both screens wholly on them: not moved.
        {"across two screens", two, QRect(1500, 100, 355, 199), QPoint(1500, 100)},
        // Mostly on the right screen, partly below the left one's bottom.
        {"below the shorter screen", two, QRect(1550, 800, 355, 199), QPoint(1600, 800)},
        {"off both bottoms, mostly on the right", two, QRect(1400, 850, 355, 199), QPoint(1600, 825)},
        {"off both bottoms, mostly on the left", two, QRect(1300, 850, 355, 199), QPoint(1245, 701)},
        {"larger than the screen", one, QRect(-10, -10, 2000, 1000), QPoint(0, 0)},
    };
    for (const Row& r : rows) {
        const QPoint to = WindowPlace::pulledIn(r.frame, r.screens);
        EXPECT_EQ(to, r.expected) << r.name;
        if (r.frame.width() <= 1600 && r.frame.height() <= 900) {
            EXPECT_TRUE(WindowPlace::fullyOnScreens(QRect(to, r.frame.size()), r.screens)) << r.name;
        }
    }
}
