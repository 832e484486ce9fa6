// Cost of drawing one ticket into the console's preview, as every stop does:
// the whole call (file read, check, drawing) and the drawing alone. Goal: 2 ms.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include "preview/TicketPluginReader.h"
#include "preview/TicketRenderer.h"
#include "preview/Zorb.h"

namespace {

QGuiApplication& app()
{
    static int argc = 1;
    static char name[] = "bench_preview";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication a(argc, argv);
    return a;
}

QString sample(int which)
{
    return QStringLiteral(FD_SOURCE_DIR "/samples/plugins/")
           + (which == 0 ? QStringLiteral("hikarino-basic.4SP") : QStringLiteral("sakuradai-barcode.4SP"));
}

void DrawSeirikenWholeCall(benchmark::State& state)
{
    app();
    const QString path = sample(int(state.range(0)));
    QImage img(230, 112, QImage::Format_RGB32);
    std::int16_t n = 1;
    for (auto _ : state) {
        img.fill(Qt::white);
        Zorb_DrawSeiriken(path, img, QStringLiteral("市民病院前"), QStringLiteral("03-14-2024"),
                          QStringLiteral("08:05:09"), 12, n, n, 1);
        n = std::int16_t(n % 301 + 1);
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(DrawSeirikenWholeCall)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void DrawTicketOnly(benchmark::State& state)
{
    app();
    const TicketPlugin plugin = *TicketPluginReader::readFile(sample(1)).plugin;
    QImage img(plugin.size, QImage::Format_RGB32);
    TicketValues v;
    v.stopName = QStringLiteral("県立総合運動公園北口");
    v.setDate(QStringLiteral("2009/02/08"));
    v.setTime(QStringLiteral("17:42:00"));
    v.route = 12;
    v.company = plugin.companies.value(0);
    int n = 1;
    for (auto _ : state) {
        v.ticketNumber = n;
        v.stopNo = n;
        TicketRenderer::draw(plugin, v, img);
        n = n % 301 + 1;
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(DrawTicketOnly)->Unit(benchmark::kMicrosecond);

void ReadPluginFile(benchmark::State& state)
{
    app();
    const QString path = sample(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(TicketPluginReader::readFile(path).ok());
}
BENCHMARK(ReadPluginFile)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
