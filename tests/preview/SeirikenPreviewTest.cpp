/*
 * Checks the preview widget both through its own image and through what it paints on screen. The
 * tests draw straight into the reference returned by image(), then grab the widget or trigger the
 * copy action and compare pixels. Sizes must stay in step: a new picture size changes widget and
 * image together and leaves a white picture.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "preview/SeirikenPreview.h"

namespace {

// Masks out the alpha byte, so only the colour counts. An image without pixels passes as white.
bool allWhite(const QImage& img)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                return false;
    return true;
}

// sendEvent delivers the press before it returns, so the caller can look at the menu straight
// away.
void rightClick(QWidget& w, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(w.mapToGlobal(at)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
}

TEST(SeirikenPreview, StartsWhiteAtItsDesignSize)
{
    SeirikenPreview pic;
    EXPECT_EQ(pic.size(), QSize(220, 93));
    EXPECT_EQ(pic.image().size(), QSize(220, 93));
    EXPECT_TRUE(allWhite(pic.grab().toImage()));
}

TEST(SeirikenPreview, ShowsItsImageAndClearsToWhite)
{
    SeirikenPreview pic;
    {
        QPainter p(&pic.image());
        p.fillRect(10, 10, 20, 5, Qt::black);
    }
    const QImage shown = pic.grab().toImage();
    // The bar covers x 10..29 and y 10..14, so (15, 12) lies in it and (5, 5) does not.
    EXPECT_EQ(shown.pixel(15, 12) & 0xFFFFFF, 0u);
    EXPECT_EQ(shown.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
    pic.clear();
    EXPECT_TRUE(allWhite(pic.image()));
    EXPECT_TRUE(allWhite(pic.grab().toImage()));
}

TEST(SeirikenPreview, PictureSizeFollowsThePlugin)
{
    SeirikenPreview pic;
    pic.setPictureSize(300, 150);
    EXPECT_EQ(pic.size(), QSize(300, 150));
    EXPECT_EQ(pic.image().size(), QSize(300, 150));
    EXPECT_TRUE(allWhite(pic.grab().toImage()));
    pic.setPictureSize(0, -5);   // never an empty image to draw into
    EXPECT_FALSE(pic.image().isNull());
}

TEST(SeirikenPreview, RightClickOffersCopy)
{
    SeirikenPreview pic;
    pic.show();
    ASSERT_EQ(pic.MnuHide()->actions().size(), 1);
    EXPECT_EQ(pic.MnuHide()->actions().front()->text(), QStringLiteral("コピー(&C)"));
    rightClick(pic, QPoint(20, 20));
    // The menu is open while the test goes on, so showing it must not block; it is hidden again
    // afterwards.
    EXPECT_TRUE(pic.MnuHide()->isVisible());
    pic.MnuHide()->hide();
}

TEST(SeirikenPreview, CopyPutsThePictureOnTheClipboard)
{
    SeirikenPreview pic;
    pic.setPictureSize(230, 112);
    // Puts text on the clipboard first, so an image found there can only come from the copy
    // action.
    QGuiApplication::clipboard()->setText(QStringLiteral("前のもの"));
    pic.MnuHide()->actions().front()->trigger();
    const QImage blank = QGuiApplication::clipboard()->image();
    EXPECT_EQ(blank.size(), QSize(230, 112));
    EXPECT_TRUE(allWhite(blank));

    {
        QPainter p(&pic.image());
        p.fillRect(0, 0, 4, 4, QColor(0x12, 0x34, 0x56));
    }
    pic.MnuHide()->actions().front()->trigger();
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.pixel(1, 1) & 0xFFFFFF, 0x123456u);
    // A pixel outside the 4 x 4 patch stays white, so the copy holds the whole picture and not
    // just the drawn part.
    EXPECT_EQ(copied.pixel(100, 50) & 0xFFFFFF, 0xFFFFFFu);
}

} // namespace
