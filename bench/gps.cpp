// A position fix on a route of 301 stops (the most a route holds): projected on the
// line through the stops and the step it causes decided (target: at most 1 ms).
#include <benchmark/benchmark.h>

#include <cmath>

#include "../tests/gps/RouteFixture.h"
#include "gps/RouteProgress.h"

namespace {

constexpr int kStops = 301;
constexpr double kSpacing = 350;   // metres between stops

// The route winds: every stop turns the road a little, so no two segments line up.
GeoPoint onRoute(double metres)
{
    const double north = metres * 0.8;
    const double east = 400 * std::sin(metres / 900);
    return route_fixture::at(north, east);
}

void FixOnA301StopRoute(benchmark::State& state)
{
    std::vector<StopPosition> stops;
    for (int k = 0; k < kStops; ++k)
        stops.push_back({onRoute(k * kSpacing), 0});
    // A ride along the route, a fix every 10 m with a few metres of jitter.
    std::vector<GeoPoint> fixes;
    for (double m = 0; m < (kStops - 1) * kSpacing; m += 10)
        fixes.push_back(onRoute(m + 4 * std::sin(m)));
    RouteProgress rule(stops);
    std::size_t i = 0;
    for (auto _ : state) {
        if (i == fixes.size()) {
            state.PauseTiming();
            rule = RouteProgress(stops);
            i = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(rule.fix(fixes[i++]));
    }
}
BENCHMARK(FixOnA301StopRoute)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
