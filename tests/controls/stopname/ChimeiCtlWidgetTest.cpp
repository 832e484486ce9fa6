/*
 * Drives a ChimeiCtl_B under a hand-moved clock and checks its pixels, scroll state and repaints.
 * PanelDisplay sets up the control; a test then hands over a name, moves time on with run and
 * reads either the grabbed window or the strip image behind it. Still names are checked against
 * fixed cell rows, long ones at chosen moments of their scroll. Where no fixed picture is known, a
 * second display or hand-drawn pieces supply the expected one.
 */
#include "controls/stopname/ChimeiCtl_B.h"

#include <QCoreApplication>
#include <QImage>
#include <QPaintEvent>
#include <gtest/gtest.h>

#include "controls/stopname/ChimeiScroll.h"
#include "ManualScrollClock.h"

namespace {

// The two colours must differ, since the pixel checks tell dots from background by exact equality.
constexpr OleColor kBack = 0x404040;
constexpr OleColor kFore = 0x80C0FF;

// The control as the panel places it.
struct PanelDisplay {
    // Declared before the control, which is given a pointer to it: members are destroyed in
    // reverse order, so the clock outlives the control.
    ManualScrollClock clock;
    ChimeiCtl_B ctl{nullptr, &clock};

    PanelDisplay()
    {
        ctl.setGeometry(40, 23, 35, 192);
        ctl.setForeColor(kFore);
        // Loading appearance 0 leaves a window size of 36 x 192, whereas setting it at run time
        // gives 35 x 185.
        ctl.loadAppearance(0);
        ctl.setBackColor(kBack);
    }
    QImage shot() { return ctl.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Runs the display timer's ticks by hand for ms milliseconds.
    void run(qint64 ms)
    {
        // The last step is cut to what is left: 1000 ms makes 62 steps of 16 and one of 8. The
        // clock moves before each tick, so the tick sees the new time.
        for (qint64 t = 0; t < ms; t += 16) {
            clock.now += std::min<qint64>(16, ms - t);
            ctl.advanceScroll();
        }
    }
};

QRgb rgbOf(OleColor c) { return toQColor(c).rgb(); }

// Every lit pixel lies on the dot grid of one of the cells at `tops` (x from 2,
// pitch 2), every cell has dots, every other pixel is background.
void expectDotsOnlyInCells(const QImage& img, const std::vector<int>& tops, int lastRow = 191)
{
    // With no tops given, a lit pixel can belong to no cell, so an empty list demands a blank
    // window.
    std::vector<int> dotsPerCell(tops.size(), 0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (p == rgbOf(kBack))
                continue;
            ASSERT_EQ(p, rgbOf(kFore)) << x << "," << y;
            bool onGrid = false;
            for (std::size_t k = 0; k < tops.size(); ++k) {
                const int dy = y - tops[k];
                // A cell is 16 by 16 dots: x runs over 2, 4 .. 32 and dy over 0, 2 .. 30, with
                // background in the odd rows and columns between.
                if (x >= 2 && x <= 32 && x % 2 == 0 && dy >= 0 && dy <= 30 && dy % 2 == 0) {
                    onGrid = true;
                    ++dotsPerCell[k];
                }
            }
            EXPECT_TRUE(onGrid) << "stray dot at " << x << "," << y;
            EXPECT_LE(y, lastRow);
        }
    for (std::size_t k = 0; k < tops.size(); ++k)
        EXPECT_GT(dotsPerCell[k], 0) << "cell at " << tops[k] << " is empty";
}

} // namespace

TEST(ChimeiCtlWidget, StillNamesStandAtTheLayoutRows)
{
    struct Row {
        QString name;
        std::int16_t mode;
        std::vector<int> tops;
    } rows[] = {
        {QStringLiteral("駅"), 2, {80}},
        {QStringLiteral("駅前"), 2, {48, 112}},
        {QStringLiteral("駅前"), 0, {32, 128}},
        {QStringLiteral("三丁目"), 2, {16, 80, 144}},
        {QStringLiteral("中央公園"), 2, {8, 56, 104, 152}},
        {QStringLiteral("市役所前駅"), 2, {4, 42, 80, 118, 156}},
        {QStringLiteral("県庁前通り東"), 2, {0, 32, 64, 96, 128, 160}},
        {QStringLiteral("県庁前通り東A"), 2, {0, 32, 64, 96, 128, 160}}, // the 13th byte falls below
        {QStringLiteral("A"), 2, {0}},
        {QStringLiteral("駅A"), 2, {80}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name.toStdString());
        // A fresh display for each name, so that dots of an earlier case cannot count for a later
        // one.
        PanelDisplay p;
        p.ctl.setMode(r.mode);
        p.ctl.SetChimei(r.name);
        EXPECT_EQ(p.ctl.scroll().state(), ChimeiScroll::State::Still);
        EXPECT_FALSE(p.ctl.scrollTimerActive());
        const QImage img = p.shot();
        ASSERT_EQ(img.size(), QSize(35, 192));
        expectDotsOnlyInCells(img, r.tops);
    }
}

TEST(ChimeiCtlWidget, TrailingHalfWidthByteIsCutAtTheWindowEdge)
{
    PanelDisplay p;
    p.ctl.SetChimei(QStringLiteral("駅前A"));
    const QImage img = p.shot();
    // The third piece stands at 48 + 2 * 64 = 176, leaving 16 of its rows inside the 192. Dots
    // fall on even offsets, so the last visible dot row is 176 + 14 = 190.
    expectDotsOnlyInCells(img, {48, 112, 176}, 190);
    bool trailing = false;
    for (int y = 176; y < 192; ++y)
        for (int x = 0; x < 35; ++x)
            trailing = trailing || img.pixel(x, y) == rgbOf(kFore);
    EXPECT_TRUE(trailing) << "upper part of \"A\" shows";
}

TEST(ChimeiCtlWidget, ThreeByteNameDrawsBothPiecesIntoOneCell)
{
    PanelDisplay p;
    p.ctl.DrawDot16(2, 80, QStringLiteral("駅"));
    const QImage alone = p.ctl.stripImage().copy();
    p.ctl.SetChimei(QStringLiteral("駅A"));
    const QImage both = p.ctl.stripImage();
    // The empty name clears the strip, so the letter is next drawn on bare background.
    p.ctl.SetChimei(QString());
    p.ctl.DrawDot16(2, 80, QStringLiteral("A"));
    const QImage letter = p.ctl.stripImage().copy();
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 37; ++x) {
            // Expects the union of both pieces: the second adds its dots and must not erase those
            // of the first.
            const bool lit = alone.pixel(x, y) == rgbOf(kFore) || letter.pixel(x, y) == rgbOf(kFore);
            ASSERT_EQ(both.pixel(x, y) == rgbOf(kFore), lit) << x << "," << y;
        }
}

TEST(ChimeiCtlWidget, EmptyPieceAndEmptyNameDrawNothing)
{
    PanelDisplay p;
    // Puts dots on the strip first, so that an empty piece which erased anything would be noticed.
    p.ctl.SetChimei(QStringLiteral("駅"));
    const QImage before = p.ctl.stripImage().copy();
    p.ctl.DrawDot16(2, 0, QString());
    EXPECT_EQ(p.ctl.stripImage(), before);

    p.ctl.SetChimei(QString());
    EXPECT_EQ(p.ctl.scroll().state(), ChimeiScroll::State::Blank);
    EXPECT_EQ(p.ctl.scroll().top(), 0.0f);
    expectDotsOnlyInCells(p.shot(), {});
}

TEST(ChimeiCtlWidget, BackColorErasesForeColorOnlyColoursLaterDots)
{
    PanelDisplay p;
    p.ctl.SetChimei(QStringLiteral("駅前"));
    // The name is already drawn and keeps its old colour; the piece drawn next takes the new one.
    p.ctl.setForeColor(0x0000FF);
    p.ctl.DrawDot16(2, 0, QStringLiteral("東"));
    QImage img = p.shot();
    int oldColour = 0, newColour = 0;
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 35; ++x) {
            oldColour += img.pixel(x, y) == rgbOf(kFore);
            newColour += img.pixel(x, y) == rgbOf(0x0000FF);
            if (img.pixel(x, y) == rgbOf(0x0000FF)) {
                // The new piece starts at row 0 and its last dot row is 30. The name's cells start
                // at 48, so the two colours do not mix.
                EXPECT_LT(y, 31);
            }
        }
    EXPECT_GT(oldColour, 0);
    EXPECT_GT(newColour, 0);

    // Setting the background wipes the strip, so dots of both colours must be gone, not merely
    // stand on a new ground.
    p.ctl.setBackColor(0x102030);
    img = p.shot();
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 35; ++x)
            ASSERT_EQ(img.pixel(x, y), rgbOf(0x102030)) << x << "," << y;
}

TEST(ChimeiCtlWidget, LongNameScrollsOnTheTimerAndIsReplaced)
{
    PanelDisplay p;
    p.ctl.setScrollStartWait(1500);
    p.ctl.SetChimei(QStringLiteral("市立総合病院前停留所")); // 10 cells
    EXPECT_EQ(p.ctl.stripImage().height(), 320);
    EXPECT_EQ(p.ctl.scroll().state(), ChimeiScroll::State::StartPause);
    EXPECT_TRUE(p.ctl.scrollTimerActive());
    expectDotsOnlyInCells(p.shot(), {}); // blank during the start pause

    p.run(1500);
    EXPECT_EQ(p.ctl.scroll().state(), ChimeiScroll::State::Moving);
    p.run(1000);
    // The strip enters at the bottom edge, 192, and 1000 ms after the pause it has risen 100
    // pixels: 192 - 100 = 92.
    EXPECT_EQ(p.ctl.scroll().displayTop(), 92);
    // The window shows the strip from row 92 down, background above.
    const QImage img = p.shot();
    const QImage& strip = p.ctl.stripImage();
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 35; ++x) {
            const QRgb want = y >= 92 ? strip.pixel(x, y - 92) : rgbOf(kBack);
            ASSERT_EQ(img.pixel(x, y), want) << x << "," << y;
        }
    EXPECT_TRUE(p.ctl.scrollTimerActive());

    // A short name handed over in mid-scroll must stop the timer as well as replace the strip.
    p.ctl.SetChimei(QStringLiteral("駅"));
    EXPECT_EQ(p.ctl.scroll().state(), ChimeiScroll::State::Still);
    EXPECT_FALSE(p.ctl.scrollTimerActive());
    expectDotsOnlyInCells(p.shot(), {80});

    p.ctl.SetChimei(QStringLiteral("あいうえおかきく"));
    EXPECT_EQ(p.ctl.scroll().state(), ChimeiScroll::State::StartPause);
    EXPECT_EQ(p.ctl.stripImage().height(), 256);
    p.ctl.SetChimei(QString());
    EXPECT_FALSE(p.ctl.scrollTimerActive());
}

TEST(ChimeiCtlWidget, SpeedZeroReadsOneOnceTheScrollStarts)
{
    PanelDisplay p;
    p.ctl.setSpeed(0);
    // Without a wait the first tick already starts the scroll, and that is when a stored speed of
    // 0 turns into 1.
    p.ctl.setScrollStartWait(0);
    p.ctl.SetChimei(QStringLiteral("一二三四五六七"));
    EXPECT_EQ(p.ctl.Speed(), 0);
    p.run(16);
    EXPECT_EQ(p.ctl.Speed(), 1);
}

TEST(ChimeiCtlWidget, AppearanceResizesTheWindowOnlyAtRunTime)
{
    PanelDisplay p;
    EXPECT_EQ(p.ctl.Appearance(), 0);
    EXPECT_EQ(p.ctl.windowSize(), QSize(36, 192));

    p.ctl.SetChimei(QStringLiteral("県庁前通り東"));
    // The value is 0 already, yet setting it again still resizes the window and wipes the strip.
    p.ctl.setAppearance(0);
    EXPECT_EQ(p.ctl.windowSize(), QSize(35, 185));
    EXPECT_EQ(p.ctl.scroll().windowHeight(), 185);
    const QImage img = p.shot();
    for (int x = 0; x < 35; ++x) {
        EXPECT_EQ(img.pixel(x, 0), rgbOf(kBack)) << "the strip was wiped";
        // Row 188 belongs to the 192-row widget but lies outside the 185-row window, so the
        // background colour must not reach it.
        EXPECT_NE(img.pixel(x, 188), rgbOf(kBack)) << "below the window";
    }
    p.ctl.setAppearance(1);
    EXPECT_EQ(p.ctl.windowSize(), QSize(37, 195));
    EXPECT_EQ(p.ctl.Appearance(), 1);
}

TEST(ChimeiCtlWidget, TheLongestNameShowsItsCellsInViewDeepInTheStrip)
{
    // 32,767 cells: a strip a million pixels tall, of which only the window's
    // rows are ever drawn. Far down the strip the window must show just the
    // cells that stand there.
    const QString kanji = QStringLiteral("東西南北前後上下左右");
    QString name;
    // Neighbouring cells differ, so a strip drawn one cell too high or too low would not match the
    // reference.
    for (int i = 0; i < 32767; ++i)
        name += kanji[i % kanji.size()];
    PanelDisplay p;
    p.ctl.setSpeed(2000);           // 10 px a step, 40,000 px a second
    p.ctl.setScrollStartWait(0);
    p.ctl.SetChimei(name);
    EXPECT_EQ(p.ctl.stripHeight(), 32 * 32767);
    // Runs until a thousand cells have passed above the window's top edge.
    while (p.ctl.scroll().displayTop() > -32 * 1000)
        p.run(16);
    const int top = p.ctl.scroll().displayTop();

    PanelDisplay ref;
    // Starts one cell early, and cells partly above the window are cut by it. With a top of
    // -32010, k begins at 999, standing at -42, and ends at 1006, standing at 182.
    for (int k = (-top) / 32 - 1; k * 32 + top < 192; ++k)
        ref.ctl.DrawDot16(2, top + 32 * k, name.mid(k, 1));
    EXPECT_EQ(p.shot(), ref.shot()) << "strip top " << top;
}

TEST(ChimeiCtlWidget, AMovingStripRepaintsOnlyTheRowsItCovers)
{
    // Collects the painted regions and returns false, so the control still receives its paint
    // events.
    struct PaintLog : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } log;
    PanelDisplay p;
    p.ctl.setSpeed(1);
    p.ctl.setScrollStartWait(0);
    p.ctl.show();
    p.ctl.installEventFilter(&log);
    p.ctl.SetChimei(QStringLiteral("市立総合病院前停留所"));
    // Lets the paints caused by showing the control and setting the name happen first, so that the
    // log can be emptied of them.
    QCoreApplication::processEvents();
    // Entering from the bottom edge: the first moved pixel repaints one row.
    log.painted = QRegion();
    // Steps of 1 ms catch the first move by itself; a longer run could cover several pixels and
    // merge their regions.
    while (p.ctl.scroll().displayTop() == 192)
        p.run(1);
    QCoreApplication::processEvents();
    // With its top at 191 the strip covers just the lowest row.
    EXPECT_EQ(log.painted, QRegion(0, 191, 35, 1));

    // Once the strip fills the window, a move repaints the window, nothing else.
    p.run(12000);
    // Flushes the repaints left over from the long run before the log is cleared.
    QCoreApplication::processEvents();
    log.painted = QRegion();
    const int before = p.ctl.scroll().displayTop();
    while (p.ctl.scroll().displayTop() == before)
        p.run(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(log.painted, QRegion(0, 0, 35, 192));
}

TEST(ChimeiCtlWidget, ATypefaceChangeShowsAtTheNextName)
{
    // Glyphs are made as they first show, yet in the typeface of the moment the
    // name was handed over, as if drawn then.
    PanelDisplay p;
    const QString name = QStringLiteral("国際展示場正門前ロータリー");
    p.ctl.setScrollStartWait(0);
    p.ctl.SetChimei(name);
    // Comes after the name but before any tick, while the scrolling name has yet to show.
    p.ctl.setFontMode(1);
    p.run(4000);
    const QImage gothic = p.shot();
    PanelDisplay q;
    q.ctl.setScrollStartWait(0);
    q.ctl.SetChimei(name);
    q.run(4000);
    EXPECT_EQ(gothic, q.shot());
    q.ctl.setFontMode(1);
    q.ctl.SetChimei(name);
    // The same 4000 ms after the name as in the other two pictures, so the typeface is the one
    // thing that differs.
    q.run(4000);
    EXPECT_NE(gothic, q.shot()) << "the new typeface does not show";
}
