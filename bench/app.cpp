// Whole-program costs: start-up to the first painted panel, one stop shown
// (DispData until the panel's pixels are there), and writing the settings file.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>

#include "app/Simulator.h"
#include "console/SequenceTimer.h"
#include "console/frmCtl.h"
#include "controls/stopname/ScrollClock.h"
#include "core/DataIo.h"
#include "panel/Form1.h"
#include "platform/Fonts.h"
#include "settings/SettingsStore.h"
#include "sound/AudioEngine.h"

namespace {

// The 3 s lamp test is a wait, not work: run it at once.
class ImmediateTimer final : public SequenceTimer {
public:
    void singleShot(int, QObject*, std::function<void()> step) override { step(); }
};

class FixedClock final : public ScrollClock {
public:
    qint64 nowMs() const override { return 0; }
};

struct Rig {
    QTemporaryDir folder;
    ImmediateTimer timer;
    FixedClock clock;
    std::unique_ptr<Simulator> sim;

    Rig()
    {
        Simulator::Options o;
        o.settingsFolder = folder.path();
        o.sequenceTimer = &timer;
        o.scrollClock = &clock;
        o.audio = std::make_unique<AudioEngine>();
        o.speechFactory = [] { return std::unique_ptr<SpeechEngine>(); };
        o.quit = [] {};
        sim = std::make_unique<Simulator>(std::move(o));
    }

    // Route 1 of the samples from section 1.
    void setRoute()
    {
        sim->settings().Text2[0] = QStringLiteral(FD_SOURCE_DIR "/samples/data");
        frmCtl& c = sim->console();
        c.CommandButton1_Click(10);
        c.CommandButton1_Click(1);
        c.CommandButton1_Click(11);
        c.CommandButton1_Click(1);
        c.Command1_Click(1);
    }
};

// Building every window, the start-up sequence and the panel's first paint.
// The process's first start also finds the fonts and fills the glyph caches
// and the artwork: first_ms keeps it apart from the mean of later starts.
double processFirstStartMs = -1;

void BM_StartToFirstPaintedPanel(benchmark::State& state)
{
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        Rig rig;
        rig.sim->Form1_Load();
        const QImage panel = rig.sim->panel().grab().toImage();
        benchmark::DoNotOptimize(panel.constBits());
        if (processFirstStartMs < 0)
            processFirstStartMs = double(t.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        rig.sim.reset();
        state.ResumeTiming();
    }
    state.counters["first_ms"] = processFirstStartMs;
}
BENCHMARK(BM_StartToFirstPaintedPanel)->Unit(benchmark::kMillisecond);

// One stop shown: six fare digits, the ticket-number colours and the stop
// name laid out, then the panel painted into an image.
void BM_DispDataToPixels(benchmark::State& state)
{
    Rig rig;
    rig.sim->Form1_Load();
    rig.setRoute();
    frmCtl& c = rig.sim->console();
    Form1& panel = rig.sim->panel();
    QImage frame(panel.size(), QImage::Format_ARGB32_Premultiplied);
    std::int16_t n = 1;
    for (auto _ : state) {
        n = std::int16_t(n % 12 + 1);   // every stop of the route in turn
        c.DispData(n);
        panel.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_DispDataToPixels)->Unit(benchmark::kMicrosecond);

// The settings file written at exit: every record gathered from the windows,
// encoded and saved atomically.
void BM_SaveIni(benchmark::State& state)
{
    Rig rig;
    rig.sim->Form1_Load();
    rig.sim->settings().Text2[1] = QStringLiteral("/home/運転士/放送データ");
    for (auto _ : state)
        rig.sim->SaveIni();
}
BENCHMARK(BM_SaveIni)->Unit(benchmark::kMicrosecond);

// Platform notes (no window masks offscreen) would bury the figures.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    installFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
