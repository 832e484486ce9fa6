// The panel's menu offers only the sizes that fit on the screen the panel is on. Run on
// three virtual screens (tests/panel/three-screens.json, its own test entry).
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

#include "panel/Form1.h"

namespace {

QScreen* screenNamed(const QString& name)
{
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == name)
            return s;
    return nullptr;
}

struct Shown {
    std::vector<bool> enabled;   // 1×, 2×, 3×, 4×
    std::vector<QImage> rows;    // each entry's pixels
};

// Opens the menu as the menu key does, opens its size menu, reads it and closes both.
Shown openSizeMenu(Form1& panel)
{
    Shown shown;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->actions()) {
            if (!a->menu() || a->text() != QStringLiteral("表示倍率(&Z)"))
                continue;
            QMenu* sizes = a->menu();
            sizes->popup(menu->mapToGlobal(menu->actionGeometry(a).topRight()));
            QApplication::processEvents();
            const QImage image = sizes->grab().toImage();
            for (QAction* z : sizes->actions()) {
                shown.enabled.push_back(z->isEnabled());
                shown.rows.push_back(image.copy(sizes->actionGeometry(z)));
            }
            sizes->close();
        }
        menu->close();
    });
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(200, 200), panel.mapToGlobal(QPoint(200, 200)));
    QApplication::sendEvent(&panel, &key);
    return shown;
}

// The darkest grey of the caption: a disabled entry's text is pale.
int darkestInk(const QImage& row)
{
    int darkest = 255;
    for (int y = 0; y < row.height(); ++y)
        for (int x = row.width() / 4; x < row.width(); ++x)
            darkest = std::min(darkest, qGray(row.pixel(x, y)));
    return darkest;
}

} // namespace

TEST(PanelZoomMenu, SizesThatDoNotFitTheScreenAreDisabled)
{
    if (!screenNamed(QStringLiteral("small")) || !screenNamed(QStringLiteral("wide")))
        GTEST_SKIP() << "needs the three virtual screens of three-screens.json";
    const struct {
        const char* screen;
        std::vector<bool> enabled;
    } rows[] = {
        {"small", {true, true, false, false}},    // 1280×1024: 3× is 1569 wide
        {"wide", {true, true, true, false}},      // 1600×900: 4× is 960 high
        {"large", {true, true, true, false}},     // 1920×1080: 4× is 2092 wide
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.screen);
        QScreen* screen = screenNamed(QString::fromLatin1(r.screen));
        ASSERT_TRUE(screen);
        Form1 panel;
        panel.move(screen->geometry().topLeft() + QPoint(10, 10));
        panel.show();
        ASSERT_EQ(panel.screen(), screen);
        const Shown shown = openSizeMenu(panel);
        ASSERT_EQ(shown.enabled, r.enabled);
        for (std::size_t z = 0; z < shown.rows.size(); ++z) {
            const int ink = darkestInk(shown.rows[z]);
            if (r.enabled[z])
                EXPECT_LT(ink, 64) << z + 1 << "×";
            else
                EXPECT_GT(ink, 100) << z + 1 << "×";
        }
    }
}

TEST(PanelZoomMenu, TheSizeInUseStaysChoosableOnAScreenTooSmall)
{
    QScreen* small = screenNamed(QStringLiteral("small"));
    if (!small)
        GTEST_SKIP() << "needs the three virtual screens of three-screens.json";
    Form1 panel;
    panel.setZoom(3);   // chosen on a larger screen, then moved
    panel.move(small->geometry().topLeft() + QPoint(10, 10));
    panel.show();
    ASSERT_EQ(panel.screen(), small);
    EXPECT_EQ(openSizeMenu(panel).enabled, (std::vector<bool>{true, true, true, false}));
}
