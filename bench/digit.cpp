// Cost of redrawing a fare digit, as stepping does for six of them per stop.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "controls/digit/M_Degit.h"
#include "controls/digit/SegmentFont.h"

namespace {

// The application is built on the first call and then shared by both benchmarks, since
// BENCHMARK_MAIN leaves no main to create it in. argc and argv are static because QApplication
// keeps references to them for its whole life.
QApplication& app()
{
    static int argc = 1;
    static char name[] = "bench_digit";
    static char* argv[] = {name, nullptr};
    // Qt reads the platform when QApplication is constructed, so this has to come first; a
    // platform the caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication a(argc, argv);
    return a;
}

void FareDigitSetValue(benchmark::State& state)
{
    app();
    M_Degit d;
    d.setKeta(3);
    d.setDegitSize(2);
    d.setDegitStyle(1);
    int v = 0;
    for (auto _ : state) {
        d.setValue(v);
        // Runs 0, 10, ... 990 and back to 0, so no two passes in a row set the same value.
        v = (v + 10) % 1000;
        benchmark::DoNotOptimize(d.image().constBits());
    }
}
BENCHMARK(FareDigitSetValue);

void RenderGlyphUncached(benchmark::State& state)
{
    app();
    for (auto _ : state) {
        QImage g = SegmentFont::render(SegmentFont::AllSegments, QSize(19, 29), SegmentStyle::B, Qt::yellow, true);
        benchmark::DoNotOptimize(g.constBits());
    }
}
BENCHMARK(RenderGlyphUncached);

} // namespace

BENCHMARK_MAIN();
