// Cost of drawing one ticket into the console's preview, as every stop does:
// the whole call (file read, check, drawing) and the drawing alone. Goal: 2 ms
// for the samples, 5 ms for the costliest plug-in the drawing budget accepts.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "preview/TicketDrawBudget.h"
#include "preview/TicketLayout.h"
#include "preview/TicketPluginReader.h"
#include "preview/TicketRenderer.h"
#include "preview/Zorb.h"

namespace {

// Times ticket drawing with Google Benchmark: the whole call from a file path, drawing alone from
// a plug-in already read, reading alone, and drawing of generated plug-ins that press against the
// drawing budget. Each benchmark prepares its input before the timed loop, so only the loop body
// counts. They share one lazily created QGuiApplication; as the main function comes from a macro
// and creates none, every benchmark calls app() first. Generated plug-ins travel as JSON bytes
// through the same reader class as the sample files, so a rejected one ends its benchmark with an
// error.
QGuiApplication& app()
{
    // Static because QGuiApplication keeps references to argc and argv, which must stay valid as
    // long as the application object does.
    static int argc = 1;
    static char name[] = "bench_preview";
    static char* argv[] = {name, nullptr};
    // Has to run before the constructor below, which picks the platform plug-in from this
    // variable. A value set by the caller wins.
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
        // Inside the timed loop, so clearing the image is part of the reported figure.
        img.fill(Qt::white);
        Zorb_DrawSeiriken(path, img, QStringLiteral("市民病院前"), QStringLiteral("03-14-2024"),
                          QStringLiteral("08:05:09"), 12, n, n, 1);
        // Cycles through 1 to 301: 300 gives 301, and 301 gives 0 + 1 = 1. The value therefore
        // fits 16 bits however many iterations run.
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
// Set beside the whole-call figure for the same sample (Arg 1), this shows how much of that time
// goes into reading.
BENCHMARK(ReadPluginFile)->Unit(benchmark::kMicrosecond);

QJsonObject text(int x, int y, int w, int h, const QString& t, int size)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("x"), x},
                       {QStringLiteral("y"), y}, {QStringLiteral("w"), w}, {QStringLiteral("h"), h},
                       {QStringLiteral("text"), t}, {QStringLiteral("size"), size}};
}

// The costliest plug-ins within the budget, each spending it another way:
// 0 long stop names at the largest cached size, 1 two outline glyphs at 400
// pixels, 2 many distinct cached glyphs; all on a 2000 x 2000 ticket with a
// filled frame taking the rest of the area.
QByteArray worstAccepted(int which)
{
    QJsonArray items;
    items.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("frame")}, {QStringLiteral("x"), 0},
                             {QStringLiteral("y"), 0}, {QStringLiteral("w"), 700}, {QStringLiteral("h"), 700},
                             {QStringLiteral("fill"), QStringLiteral("#FFEEDD")}});
    const QString kanji = QStringLiteral("東西南北市民病院前県立総合運動公園駅三丁目中央通一二三四五六七八九十上下左右");
    if (which == 0) {
        for (int i = 0; i < 3; ++i)
            items.append(text(0, 100 + 300 * i, 2000, 100, QStringLiteral("{stop}"), 64));
    } else if (which == 1) {
        items.append(text(0, 0, 2000, 600, QStringLiteral("券番"), 400));
        items.append(text(0, 700, 1000, 100, QStringLiteral("{number}"), 64));
        items.append(text(0, 800, 2000, 100, kanji.left(25), 64));
    } else {
        // Each row starts five characters further into the 38 of kanji, so neighbouring rows
        // overlap but differ. From i = 3 fewer than 25 remain: i = 4 takes 18 and is padded with
        // seven copies of U+5B57, keeping every row at 25 characters.
        for (int i = 0; i < 5; ++i)
            items.append(text(0, 100 * i, 2000, 100, kanji.mid(i * 5, 25).leftJustified(25, QChar(0x5B57)), 64));
    }
    // The stopName flag must agree with the items: only case 0 contains a {stop} text.
    const QJsonObject o{{QStringLiteral("format"), QStringLiteral("seiriken-plugin")},
                        {QStringLiteral("version"), 1},
                        {QStringLiteral("width"), 2000},
                        {QStringLiteral("height"), 2000},
                        {QStringLiteral("prints"),
                         QJsonObject{{QStringLiteral("date"), false}, {QStringLiteral("time"), false},
                                     {QStringLiteral("route"), false}, {QStringLiteral("stopName"), which == 0}}},
                        {QStringLiteral("items"), items}};
    return QJsonDocument(o).toJson();
}

// One stop's ticket as the preview draws it: the plug-in laid out once, the
// stop name changing at every step, at its longest.
void DrawWorstAcceptedTicket(benchmark::State& state)
{
    app();
    const TicketPluginReadResult r = TicketPluginReader::parse(worstAccepted(int(state.range(0))));
    // Returning before the loop is allowed once SkipWithError was called. If the budget or the
    // format changes so that a case is refused, it shows up here as an error.
    if (!r.ok()) {
        state.SkipWithError(r.error.toStdString().c_str());
        return;
    }
    const TicketDrawCost cost = TicketDrawBudget::costOf(*r.plugin);
    TicketLayout layout(*r.plugin);
    QImage img(r.plugin->size, QImage::Format_RGB32);
    TicketValues v;
    // Forty and forty-eight characters. Alternating them means no draw repeats the name of the one
    // before.
    const QString names[2] = {QStringLiteral("県立総合運動公園北口").repeated(4),
                              QStringLiteral("市民病院前南三丁目交差点").repeated(4)};
    int n = 0;
    for (auto _ : state) {
        v.stopName = names[n % 2];
        // Starts at -32000 and rises by one, so the number differs at every step and keeps a sign
        // and five digits for the first 22,001 iterations, up to -10000.
        v.ticketNumber = -32000 + n;
        layout.draw(v, img);
        ++n;
        benchmark::DoNotOptimize(img.constBits());
    }
    // Shares of the budget's limits, 1.0 being the limit itself: they tell how close each case
    // comes to being the costliest accepted. Converting before dividing keeps the fraction.
    state.counters["area_share"] = double(cost.area) / double(TicketDrawBudget::kMaxArea);
    state.counters["glyph_share"] = double(cost.glyphWeight) / double(TicketDrawBudget::kMaxGlyphWeight);
}
BENCHMARK(DrawWorstAcceptedTicket)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
