// The stop name drawn on a surface (as on the X server) shows, frame by frame,
// what the control paints, and sends only the rows a frame changes.
#include "controls/stopname/ChimeiScreen.h"

#include <QCoreApplication>
#include <QImage>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>

#include "controls/stopname/ChimeiCtl_B.h"
#include "platform/DirectSurface.h"
#include "ManualScrollClock.h"

namespace {

// The server's buffer and what the window shows, as images.
struct SurfaceLog {
    // Kept apart from the surface, which is handed over to the control, so that a test can still
    // read the results.
    QImage shown;
    int presents = 0;
    // Counts the full height of each image passed to put, including rows that fall outside the
    // buffer.
    int rowsPut = 0;
};

// Draws into a buffer of its own: put and scrollUp change that buffer, and nothing counts as shown
// until present copies it. A frame that forgets to present therefore leaves the old picture in the
// log.
class FakeSurface final : public DirectSurface {
public:
    explicit FakeSurface(SurfaceLog& log) : log_(log) {}
    void resize(QSize size) override
    {
        buffer_ = QImage(size, QImage::Format_RGB32);
        buffer_.fill(Qt::magenta); // undefined: shows if a frame leaves it
    }
    void put(const QImage& image, QPoint at) override
    {
        // The copy below moves four bytes per pixel, which holds for this format.
        ASSERT_EQ(image.format(), QImage::Format_RGB32);
        log_.rowsPut += image.height();
        for (int y = 0; y < image.height(); ++y) {
            const int row = at.y() + y;
            if (row < 0 || row >= buffer_.height())
                continue;
            // Cuts the image at the right edge of the buffer. The left edge is not cut, so at.x()
            // must be 0 or more.
            const int w = std::min(image.width(), buffer_.width() - at.x());
            std::memcpy(buffer_.scanLine(row) + at.x() * 4, image.constScanLine(y), std::size_t(w) * 4);
        }
    }
    void scrollUp(int dy, int rows) override
    {
        // Goes from the top down, so a row is read before it is overwritten. With dy 3 and 192
        // rows, rows 3 to 191 move to 0 to 188, and the lowest three keep their old pixels until a
        // put replaces them.
        for (int y = 0; y + dy < rows; ++y)
            std::memcpy(buffer_.scanLine(y), buffer_.constScanLine(y + dy), std::size_t(buffer_.bytesPerLine()));
    }
    void present() override
    {
        // A deep copy, so that drawing the next frame cannot alter the picture already shown.
        log_.shown = buffer_.copy();
        ++log_.presents;
    }

private:
    SurfaceLog& log_;
    QImage buffer_;
};

// A scroll of two cycles, so that the strip wraps in between.
constexpr qint64 kTwoCyclesMs = 2 * (1500 + (2 * 192 + 32 * 9) * 10) + 1000;
// Nine full-width characters, the 9 in kTwoCyclesMs: (384 + 288) * 10 + 1500 is 8220 ms a cycle,
// or 17440 ms for two with the extra second. A name of another length needs that factor changed
// too.
const QString kLongName = QStringLiteral("市民体育館前東口北");

struct Case {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* what;
    int zoom;
    bool appearanceAtRunTime; // window 35 x 185 inside the control's 35 x 192
};

class ChimeiScreenFrames : public testing::TestWithParam<Case> {};

} // namespace

TEST_P(ChimeiScreenFrames, EveryFrameShowsWhatTheControlPaints)
{
    const Case c = GetParam();
    ManualScrollClock clock;
    ChimeiCtl_B ctl(nullptr, &clock);
    ctl.setGeometry(0, 0, 35 * c.zoom, 192 * c.zoom);
    ctl.show();
    ctl.setZoom(c.zoom);
    ctl.setForeColor(0x80C0FF);
    ctl.loadAppearance(0);
    if (c.appearanceAtRunTime)
        ctl.setAppearance(0);
    SurfaceLog log;
    // The loop below asks for each frame itself with the manual clock's time, so a picture always
    // belongs to a known moment.
    ctl.drawOn(std::make_unique<FakeSurface>(log), false);
    ctl.setBackColor(0x404040);
    ctl.SetChimei(kLongName);
    const qint64 end = clock.now + kTwoCyclesMs;
    int frames = 0;
    int moves = 0;
    int wraps = 0;
    int lastTop = ctl.scroll().displayTop();
    while (clock.now < end) {
        const int rowsBefore = log.rowsPut;
        const qint64 next = ctl.screen()->frame(clock.now);
        // The clock moves on by this value, so 0 would keep the loop from ending and -1 would mean
        // that no further frame is due.
        ASSERT_GT(next, 0) << "a long name keeps scrolling";
        const int top = ctl.scroll().displayTop();
        const QImage painted = ctl.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(log.shown, painted) << "at " << clock.now << " ms, strip top " << top;
        // Positive when the strip went up. A wrap puts it back below, which makes this negative
        // and sends it to the other branch.
        const int rose = lastTop - top;
        if (rose > 0 && rose < ctl.windowSize().height()) {
            // Tops are counted before zoom and surface rows after it: a rise of 1 at zoom 3 must
            // send 3 rows.
            EXPECT_EQ(log.rowsPut - rowsBefore, rose * c.zoom) << "only the new rows are sent";
            ++moves;
        } else if (top != lastTop) {
            ++wraps;
        }
        lastTop = top;
        ++frames;
        clock.now += next;
    }
    EXPECT_GE(wraps, 1);
    // Makes sure that the loop saw a long run of moves, since the row check above is made only on
    // them.
    EXPECT_GT(moves, 500);
    // No frame at a pixel that did not move: one frame per move, wrap or pause end.
    EXPECT_LE(frames, moves + wraps + 4);
}

INSTANTIATE_TEST_SUITE_P(ZoomAndWindow, ChimeiScreenFrames,
                         testing::Values(Case{"Loaded", 1, false}, Case{"LoadedZoom3", 3, false},
                                         Case{"RunTimeAppearance", 1, true},
                                         Case{"RunTimeAppearanceZoom2", 2, true}),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.what); });

TEST(ChimeiScreen, ChangesReachTheScreenAsTheControlPaintsThem)
{
    ManualScrollClock clock;
    ChimeiCtl_B ctl(nullptr, &clock);
    ctl.setGeometry(0, 0, 35, 192);
    SurfaceLog log;
    ctl.show(); // before: a new window id drops the surface
    ctl.drawOn(std::make_unique<FakeSurface>(log), false);
    // Asks for a frame before comparing, since a change reaches the surface when a frame is drawn,
    // not when the setter returns.
    const auto expectShown = [&](const char* after) {
        ctl.screen()->frame(clock.now);
        EXPECT_EQ(log.shown, ctl.grab().toImage().convertToFormat(QImage::Format_RGB32)) << after;
    };
    ctl.SetChimei(QStringLiteral("駅前"));
    expectShown("a still name");
    // Pieces drawn one by one go to the screen together, once the events run.
    const QImage before = log.shown;
    ctl.DrawDot16(2, 100, QStringLiteral("北"));
    ctl.DrawDot16(2, 132, QStringLiteral("口"));
    ctl.screen()->frame(clock.now);
    EXPECT_EQ(log.shown, before) << "nothing new before the events run";
    // Runs the events that release both pieces, so that the next frame shows them together.
    QCoreApplication::processEvents();
    expectShown("two pieces drawn");
    ctl.setBackColor(0x000080);
    expectShown("a new background");
    ctl.setZoom(2);
    // The widget has to grow with the zoom: 35 x 192 doubled is 70 x 384.
    ctl.resize(70, 384);
    expectShown("zoom 2");
    ctl.SetChimei(kLongName);
    // Takes the scroll past its start before the speed changes, so the new speed meets a strip
    // already under way.
    clock.now += 4000;
    ctl.setSpeed(9);
    expectShown("a faster scroll");
    EXPECT_EQ(ctl.Speed(), 9);
    ctl.SetChimei(QString());
    expectShown("blank");
    // A blank name has nothing to move, so the wait is -1 instead of a number of milliseconds.
    EXPECT_EQ(ctl.screen()->frame(clock.now), -1) << "nothing to wake for";
}

TEST(ChimeiScreen, ItsThreadDrawsAndStopsWithTheControl)
{
    struct CountingSurface final : DirectSurface {
        // Atomic because the drawing thread adds to it while the test reads it, and shared so that
        // the count can still be read after the control and its surface are gone.
        std::shared_ptr<std::atomic<int>> presents;
        void resize(QSize) override {}
        void put(const QImage&, QPoint) override {}
        void scrollUp(int, int) override {}
        void present() override { ++*presents; }
    };
    auto presents = std::make_shared<std::atomic<int>>(0);
    {
        ChimeiCtl_B ctl; // the real clock
        ctl.resize(35, 192);
        auto surface = std::make_unique<CountingSurface>();
        surface->presents = presents;
        ctl.drawOn(std::move(surface));
        ctl.setScrollStartWait(0);
        ctl.SetChimei(kLongName);
        // Waits for five frames but for no more than 200 * 10 ms, about two seconds, so a thread
        // that never draws fails the test instead of hanging it.
        for (int i = 0; i < 200 && *presents < 5; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // These changes arrive while the thread may be drawing. The last one leaves a scrolling
        // name in place, so the control is destroyed with frames still due.
        ctl.setSpeed(3);
        ctl.setZoom(2);
        ctl.SetChimei(QStringLiteral("駅前"));
        ctl.SetChimei(kLongName);
    }
    EXPECT_GE(*presents, 5);
}
