// Recording speed: seconds of video written per second of work, with the default
// options (encoder threads fixed by the picture's size, never by the machine, the
// bytes the same everywhere; the goal: scale 1 at least 25x real time, scale 4 at
// least 8x), and the memory of a long recording, which must not grow with its length.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/Fonts.h"
#include "record/RecordScript.h"
#include "record/ScriptRecorder.h"

namespace {

// Route 2 of the samples (long names that scroll), a stop every 5 s, back and forth.
RecordScript busyScript(int seconds)
{
    QString text = QStringLiteral("0 route 2\n");
    bool forward = true;
    int stop = 1;
    for (int t = 5; t < seconds; t += 5) {
        if (stop == 8)
            forward = false;
        if (stop == 1)
            forward = true;
        stop += forward ? 1 : -1;
        text += QStringLiteral("%1 %2\n").arg(t).arg(forward ? QStringLiteral("next") : QStringLiteral("back"));
    }
    text += QStringLiteral("%1 end\n").arg(seconds);
    return *RecordScript::parse(text).script;
}

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

void record(benchmark::State& state, const QString& name, int scale, int seconds)
{
    QTemporaryDir dir;
    RecordRequest r;
    r.output = dir.filePath(name);
    r.dataFolder = QStringLiteral(FD_SOURCE_DIR "/samples/data");
    r.dataFolderGiven = true;
    r.scale = scale;
    r.fps = 30;
    const RecordScript script = busyScript(seconds);
    double videoSeconds = 0, workSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        const ScriptRecorder::Result result = ScriptRecorder::record(r, script);
        workSeconds += double(wall.nsecsElapsed()) / 1e9;
        videoSeconds += seconds;
        if (result.exit != 0) {
            state.SkipWithError(result.error.toUtf8().constData());
            return;
        }
    }
    state.counters["x_real_time"] = videoSeconds / workSeconds;
}

void BM_RecordWebmScale1(benchmark::State& state) { record(state, QStringLiteral("a.webm"), 1, 30); }
BENCHMARK(BM_RecordWebmScale1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RecordWebmScale4(benchmark::State& state) { record(state, QStringLiteral("a.webm"), 4, 30); }
BENCHMARK(BM_RecordWebmScale4)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RecordMp4Scale1(benchmark::State& state) { record(state, QStringLiteral("a.mp4"), 1, 30); }
BENCHMARK(BM_RecordMp4Scale1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RecordMp4Scale4(benchmark::State& state) { record(state, QStringLiteral("a.mp4"), 4, 30); }
BENCHMARK(BM_RecordMp4Scale4)->Unit(benchmark::kMillisecond)->Iterations(1);

// Resident memory of one 10-minute recording, after its first minute and at its
// end: equal when flat.
void BM_RecordMemoryOverTenMinutes(benchmark::State& state)
{
    QTemporaryDir dir;
    RecordRequest r;
    r.output = dir.filePath(QStringLiteral("long.webm"));
    r.dataFolder = QStringLiteral(FD_SOURCE_DIR "/samples/data");
    r.dataFolderGiven = true;
    r.scale = int(state.range(0));
    for (auto _ : state) {
        long afterOne = 0, atEnd = 0;
        ScriptRecorder::record(r, busyScript(600), [&](const ScriptRecorder::Progress& p) {
            if (p.frame == 60 * r.fps)
                afterOne = residentKb();
            if (p.frame == p.frames)
                atEnd = residentKb();
        });
        state.counters["rss_1min_MB"] = double(afterOne) / 1024.0;
        state.counters["rss_10min_MB"] = double(atEnd) / 1024.0;
        state.counters["growth_MB"] = double(atEnd - afterOne) / 1024.0;
    }
}
BENCHMARK(BM_RecordMemoryOverTenMinutes)->Arg(1)->Arg(4)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    av_log_set_level(AV_LOG_ERROR);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    installFontSubstitutions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
