// The panel alone on a screen: the whole factor that fits, centred on black, and
// back to the window as it was.
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <gtest/gtest.h>

#include "panel/Form1.h"
#include "panel/PassengerLayout.h"

TEST(PassengerLayout, LargestWholeFactorCentred)
{
    struct Row { QSize screen; int factor; QRect panel; } rows[] = {
        {{1920, 1080}, 3, {175, 180, 1569, 720}},
        {{1280, 1024}, 2, {117, 272, 1046, 480}},
        {{3840, 2160}, 7, {89, 240, 3661, 1680}},
        {{1046, 480}, 2, {0, 0, 1046, 480}},
        {{1045, 480}, 1, {261, 120, 523, 240}},    // one pixel short of twice
        {{800, 200}, 1, {138, -20, 523, 240}},     // smaller than the panel: its own size, cut
    };
    for (const Row& r : rows) {
        const PassengerLayout l = PassengerLayout::fit(r.screen, QSize(523, 240));
        EXPECT_EQ(l.factor, r.factor) << r.screen.width() << "x" << r.screen.height();
        EXPECT_EQ(l.panel, r.panel) << r.screen.width() << "x" << r.screen.height();
    }
}

TEST(PassengerLayout, ScreenByNumberOrName)
{
    const QStringList names{QStringLiteral("DP-1"), QStringLiteral("HDMI-1")};
    struct Row { const char* word; int index; } rows[] = {
        {"", 1}, {"1", 0}, {"2", 1}, {"0", -1}, {"3", -1}, {"-1", -1}, {"HDMI-1", 1}, {"hdmi-1", -1}, {"VGA", -1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(PassengerLayout::chooseScreen(QString::fromLatin1(r.word), names, 1), r.index) << r.word;
}

TEST(PassengerScreen, ShowsThePanelAloneAndComesBack)
{
    Form1 panel;
    panel.setZoom(2);
    panel.move(40, 30);
    panel.show();
    const QPoint before = panel.frameGeometry().topLeft();
    const PanelPosition saved = panel.GetFormInfo();
    QScreen* screen = QGuiApplication::primaryScreen();
    const PassengerLayout layout = PassengerLayout::fit(screen->geometry().size(), QSize(523, 240));

    panel.showPassengerScreen(screen);
    ASSERT_TRUE(panel.isPassengerScreen());
    EXPECT_EQ(panel.size(), screen->geometry().size());
    EXPECT_EQ(panel.zoom(), layout.factor);
    EXPECT_EQ(panel.GetFormInfo().Left, saved.Left);   // a save meanwhile keeps the window's place
    EXPECT_EQ(panel.GetFormInfo().Top, saved.Top);

    const QImage shown = panel.grab().toImage();
    const QImage face = panel.panelImage(layout.factor);
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(shown.width() - 1, shown.height() - 1), QColor(Qt::black));
    for (const QPoint p : {QPoint(3, 3), QPoint(face.width() / 2, face.height() / 2), QPoint(face.width() - 4, face.height() - 4)})
        EXPECT_EQ(shown.pixelColor(layout.panel.topLeft() + p), face.pixelColor(p)) << p.x() << "," << p.y();

    // A zoom chosen meanwhile is for the window once it is back.
    panel.setZoom(3);
    EXPECT_EQ(panel.zoom(), layout.factor);

    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&panel, &esc);
    EXPECT_FALSE(panel.isPassengerScreen());
    EXPECT_EQ(panel.zoom(), 3);
    EXPECT_EQ(panel.size(), QSize(523 * 3, 240 * 3));
    EXPECT_EQ(panel.frameGeometry().topLeft(), before);
    EXPECT_FALSE(panel.mask().isEmpty());   // the rounded corners again
}
