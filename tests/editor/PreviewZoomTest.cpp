#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ManualScrollClock.h"
#include "SpinUntil.h"
#include "editor/EditTableView.h"
#include "editor/EditorWindow.h"
#include "editor/PanelPreview.h"
#include "panel/Form1.h"

using namespace Qt::StringLiterals;

namespace {

// The editor as the program starts it: its layout kept in the user's settings (here a folder
// of the test's own).
class PreviewZoomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    }

    std::unique_ptr<EditorWindow> start()
    {
        EditorWindow::Options o;
        o.scrollClock = &clock;
        o.rememberRecent = true;
        auto w = std::make_unique<EditorWindow>(std::move(o));
        w->resize(1100, 900);
        w->show();
        spinUntil([&] { return w->table().isVisible() && w->table().height() > 0; }, 2000);
        QApplication::processEvents();
        return w;
    }

    static QComboBox* zoomBox(EditorWindow& w)
    {
        for (QComboBox* box : w.findChildren<QComboBox*>())
            if (box->count() == Form1::kMaxZoom && box->itemText(2) == u"3 倍"_s)
                return box;
        ADD_FAILURE() << "no zoom choice";
        return nullptr;
    }

    static QScrollArea* pane(EditorWindow& w)
    {
        for (QScrollArea* area : w.findChildren<QScrollArea*>())
            if (area->widget() == &w.preview())
                return area;
        ADD_FAILURE() << "no preview pane";
        return nullptr;
    }

    ManualScrollClock clock;
    QTemporaryDir config;
};

} // namespace

TEST_F(PreviewZoomTest, ThePaneGrowsAndScrollsWithTheZoomAndTheZoomIsKept)
{
    auto w = start();
    Form1& panel = w->preview().panel();
    // A first start shows the stops table beside the preview, whatever the zoom kept.
    EXPECT_GT(w->table().height(), 100);
    EXPECT_EQ(panel.size(), QSize(Form1::kWidth, Form1::kHeight));
    const int paneAt1 = pane(*w)->height();
    const QImage at1 = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);

    zoomBox(*w)->setCurrentIndex(2);
    QApplication::processEvents();
    ASSERT_EQ(panel.size(), QSize(3 * Form1::kWidth, 3 * Form1::kHeight));
    const QImage at3 = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(at3.size(), QSize(3 * Form1::kWidth, 3 * Form1::kHeight));
    // The same picture three times as large: the middle of each 3 × 3 block is the pixel at 1×.
    int same = 0, all = 0;
    for (int y = 0; y < at1.height(); y += 2)
        for (int x = 0; x < at1.width(); x += 2, ++all)
            same += at3.pixel(3 * x + 1, 3 * y + 1) == at1.pixel(x, y);
    EXPECT_GT(same, all * 9 / 10) << same << " of " << all;

    // The pane grows as far as the window lets the table keep its rows, and scrolls to the rest.
    QScrollArea* area = pane(*w);
    EXPECT_GT(area->height(), paneAt1 + 200);
    EXPECT_GT(w->table().height(), 100);
    EXPECT_GE(area->verticalScrollBar()->maximum() + area->viewport()->height(), panel.height());
    EXPECT_GE(area->horizontalScrollBar()->maximum() + area->viewport()->width(), panel.width());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    const QPoint bottom = panel.mapTo(area->viewport(), QPoint(0, panel.height() - 1));
    EXPECT_LT(bottom.y(), area->viewport()->height());
    const QList<int> sizes = w->findChild<QSplitter*>()->sizes();

    // Closed and started again: the zoom and the panes as they were left.
    w->close();
    w.reset();
    w = start();
    EXPECT_EQ(zoomBox(*w)->currentIndex(), 2);
    EXPECT_EQ(w->preview().panel().size(), QSize(3 * Form1::kWidth, 3 * Form1::kHeight));
    EXPECT_EQ(w->findChild<QSplitter*>()->sizes(), sizes);
    EXPECT_GT(w->table().height(), 100);
}

TEST_F(PreviewZoomTest, KeptPanesThatHideTheTableShowItAgain)
{
    // Panes saved with the table shut, as a layout left at a large zoom in a small window can be.
    {
        QSplitter splitter(Qt::Vertical);
        for (int i = 0; i < 3; ++i)
            splitter.addWidget(new QLabel(u"x"_s));
        splitter.resize(400, 800);
        splitter.show();
        splitter.setSizes({700, 0, 100});
        QSettings(u"FD-630"_s, u"fd-edit"_s).setValue(u"splitter"_s, splitter.saveState());
        QSettings(u"FD-630"_s, u"fd-edit"_s).setValue(u"zoom"_s, 4);
    }
    auto w = start();
    EXPECT_GT(w->table().height(), 50);
    EXPECT_EQ(zoomBox(*w)->currentIndex(), 3);
}
