// Stop-name display costs: drawing a six-cell name, and the CPU share of a
// running scroll at display rate (driven by a fake clock, so no waiting).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include "controls/stopname/ChimeiCtl_B.h"
#include "controls/stopname/ChimeiScreen.h"
#include "platform/DirectSurface.h"
#include "controls/stopname/ChimeiLayout.h"
#include "controls/stopname/ChimeiScroll.h"
#include "controls/stopname/ChimeiTypeface.h"
#include "controls/stopname/GlyphRasterizer.h"
#include "controls/stopname/ScrollClock.h"
#include "controls/stopname/VerticalAdjust.h"
#include "core/Cp932.h"

namespace {

class FakeClock final : public ScrollClock {
public:
    qint64 now = 0;
    qint64 nowMs() const override { return now; }
};

// Distinct six-kanji names from the code page's level-1 kanji rows, so that
// no piece repeats before the cache would have to forget it.
QStringList distinctNames(int count)
{
    QStringList names;
    QString name;
    for (int lead = 0x89; lead <= 0x9F && names.size() < count; ++lead)
        for (int trail = 0x40; trail <= 0xFC && names.size() < count; ++trail) {
            if (trail == 0x7F)
                continue;
            const char pair[2] = {char(lead), char(trail)};
            name += Cp932::decode(QByteArray(pair, 2));
            if (name.size() == 6) {
                names << name;
                name.clear();
            }
        }
    return names;
}

// Rasterise, adjust and plot six cells onto a strip, with no cache.
void BM_RasteriseAndDrawSixCells(benchmark::State& state)
{
    GlyphRasterizer raster;
    const QStringList names = distinctNames(500);
    QImage strip(37, 192, QImage::Format_RGB32);
    raster.rasterise(names.first(), DotTypeface::Gothic, false); // opens the faces
    int n = 0;
    for (auto _ : state) {
        strip.fill(0x404040);
        const QString& name = names[n++ % names.size()];
        for (int k = 0; k < 6; ++k) {
            const VerticalAdjust a = VerticalAdjust::forPiece(name.mid(k, 1), 0);
            const DotCell cell = a.apply(raster.rasterise(a.text, ChimeiTypeface::typefaceFor(0, a.text), false));
            for (int j = 0; j < 16; ++j)
                for (int i = 0; i < 16; ++i)
                    if (cell.lit(i, j))
                        strip.setPixel(2 + 2 * i, 32 * k + 2 * j, 0xFFC080);
        }
        benchmark::DoNotOptimize(strip.constBits());
    }
}
BENCHMARK(BM_RasteriseAndDrawSixCells)->Unit(benchmark::kMicrosecond);

// SetChimei of a six-cell name the control has drawn before (cached pieces).
void BM_SetChimeiSixCellsCached(benchmark::State& state)
{
    ChimeiCtl_B ctl;
    ctl.resize(35, 192);
    const QString name = QStringLiteral("県庁前通り東");
    ctl.SetChimei(name);
    for (auto _ : state) {
        ctl.SetChimei(name);
        benchmark::DoNotOptimize(ctl.stripImage().constBits());
    }
}
BENCHMARK(BM_SetChimeiSixCellsCached)->Unit(benchmark::kMicrosecond);

// SetChimei of six-cell names not in the cache: the cycle of all level-1 kanji
// is longer than the cache holds.
void BM_SetChimeiSixCellsNew(benchmark::State& state)
{
    ChimeiCtl_B ctl;
    ctl.resize(35, 192);
    const QStringList names = distinctNames(100000);
    ctl.SetChimei(names.last());
    int n = 0;
    for (auto _ : state) {
        ctl.SetChimei(names[n++ % (names.size() - 1)]);
        benchmark::DoNotOptimize(ctl.stripImage().constBits());
    }
}
BENCHMARK(BM_SetChimeiSixCellsNew)->Unit(benchmark::kMicrosecond);

// Ten seconds of a ten-cell scroll at 60 Hz: each tick advances the machine
// and paints the window as the display would.
void BM_ScrollTenSecondsAt60Hz(benchmark::State& state)
{
    constexpr int kTicks = 600;
    FakeClock clock;
    ChimeiCtl_B ctl(nullptr, &clock);
    ctl.resize(35, 192);
    ctl.setScrollStartWait(0);
    QImage frame(35, 192, QImage::Format_RGB32);
    qint64 busyNs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        ctl.SetChimei(QStringLiteral("市立総合病院前停留所"));
        timer.start();
        for (int t = 1; t <= kTicks; ++t) {
            clock.now += (t % 3 == 0) ? 16 : 17; // 1000 / 60 ms on average
            ctl.advanceScroll();
            ctl.render(&frame);
        }
        busyNs += timer.nsecsElapsed();
        benchmark::DoNotOptimize(frame.constBits());
    }
    const double usPerTick = double(busyNs) / 1000.0 / (double(state.iterations()) * kTicks);
    state.counters["us_per_tick"] = usPerTick;
    state.counters["core_percent"] = 100.0 * usPerTick / (1e6 / 60.0);
}
BENCHMARK(BM_ScrollTenSecondsAt60Hz)->Unit(benchmark::kMillisecond);

// The same scroll drawn on the screen (the simulator on X11): the frames the
// screen's thread runs, at 4x zoom, into a surface that only takes the rows.
void BM_ScreenScrollTenSecondsAt4x(benchmark::State& state)
{
    struct RowSink final : DirectSurface {
        qint64 rows = 0;
        void resize(QSize) override {}
        void put(const QImage& image, QPoint) override { rows += image.height(); }
        void scrollUp(int, int) override {}
        void present() override {}
    };
    FakeClock clock;
    ChimeiCtl_B ctl(nullptr, &clock);
    ctl.resize(35 * 4, 192 * 4);
    ctl.setZoom(4);
    ctl.setScrollStartWait(0);
    auto sink = std::make_unique<RowSink>();
    RowSink* rows = sink.get();
    ctl.drawOn(std::move(sink), false);
    qint64 busyNs = 0;
    qint64 frames = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        ctl.SetChimei(QStringLiteral("市立総合病院前停留所"));
        const qint64 end = clock.now + 10000;
        timer.start();
        while (clock.now < end) {
            clock.now += std::max<qint64>(ctl.screen()->frame(clock.now), 1);
            ++frames;
        }
        busyNs += timer.nsecsElapsed();
    }
    const double usPerFrame = double(busyNs) / 1000.0 / double(frames);
    state.counters["us_per_frame"] = usPerFrame;
    state.counters["frames_per_s"] = double(frames) / double(state.iterations()) / 10.0;
    state.counters["rows_per_frame"] = double(rows->rows) / double(frames);
}
BENCHMARK(BM_ScreenScrollTenSecondsAt4x)->Unit(benchmark::kMillisecond);

// The largest name a fare data file holds: 65,535 bytes (32,767 kanji and one
// half-width letter), the mix of distinct characters a hostile file would use.
QString longestName()
{
    QString name = distinctNames(32767 / 6 + 1).join(QString()).left(32767);
    return name + u'A';
}

// Cutting the longest name into its two-byte pieces (goal: 10 ms).
void BM_LayoutOfTheLongestName(benchmark::State& state)
{
    const QString name = longestName();
    for (auto _ : state) {
        const QByteArray bytes = Cp932::encode(name);
        const ChimeiLayout layout = ChimeiLayout::forCells(int(bytes.size() / 2), 2);
        const QStringList pieces = ChimeiLayout::piecesOf(bytes);
        benchmark::DoNotOptimize(layout.stripHeight);
        benchmark::DoNotOptimize(pieces.size());
    }
}
BENCHMARK(BM_LayoutOfTheLongestName)->Unit(benchmark::kMillisecond);

// SetChimei of the longest name and the first painted window.
void BM_SetChimeiOfTheLongestName(benchmark::State& state)
{
    FakeClock clock;
    ChimeiCtl_B ctl(nullptr, &clock);
    ctl.resize(35, 192);
    const QString name = longestName();
    QImage frame(35, 192, QImage::Format_RGB32);
    for (auto _ : state) {
        ctl.SetChimei(name);
        ctl.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_SetChimeiOfTheLongestName)->Unit(benchmark::kMillisecond);

// One frame of the longest name scrolling, deep down its strip.
void BM_ScrollFrameDeepInTheLongestName(benchmark::State& state)
{
    FakeClock clock;
    ChimeiCtl_B ctl(nullptr, &clock);
    ctl.resize(35, 192);
    ctl.setScrollStartWait(0);
    ctl.setSpeed(2000);
    ctl.SetChimei(longestName());
    QImage frame(35, 192, QImage::Format_RGB32);
    for (auto _ : state) {
        clock.now += 16;
        ctl.advanceScroll();
        ctl.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["strip_top"] = ctl.scroll().displayTop();
}
BENCHMARK(BM_ScrollFrameDeepInTheLongestName)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
