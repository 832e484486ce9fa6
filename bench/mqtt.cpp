// The simulator on a real Mosquitto: a command line published by a client until the
// leader's panel shows the stop, and until a follower's panel shows it too (p50/p99 as
// counters); a flood of commands from a bad client, with the longest the event loop
// was kept from the panel meanwhile.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "MosquittoBroker.h"
#include "app/Simulator.h"
#include "console/ConsoleCommandQueue.h"
#include "console/ConsoleStateWatch.h"
#include "console/SequenceTimer.h"
#include "console/frmCtl.h"
#include "core/DataIo.h"
#include "mqtt/MqttFollower.h"
#include "mqtt/MqttLeader.h"
#include "platform/Fonts.h"
#include "settings/SettingsStore.h"
#include "sound/AudioEngine.h"

namespace {

// Runs each step inside the call that schedules it and ignores the delay, so the pauses of a
// sequence add nothing to the measured times. The step has finished when singleShot returns.
class ImmediateTimer final : public SequenceTimer {
public:
    void singleShot(int, QObject*, std::function<void()> step) override { step(); }
};

// Turns this thread's event loop in slices of about 5 ms until done() holds. The condition is
// tested before the clock, so one that already holds returns true without processing any event;
// false means more than ms milliseconds went by.
bool spinUntil(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// The simulator keeps a pointer to the timer, so the timer must outlive it. The speech factory
// yields a null engine, and a request to quit does nothing, so the benchmark process goes on.
std::unique_ptr<Simulator> simulator(const QString& folder, SequenceTimer& timer)
{
    Simulator::Options o;
    o.settingsFolder = folder;
    o.sequenceTimer = &timer;
    o.audio = std::make_unique<AudioEngine>();
    o.speechFactory = [] { return std::unique_ptr<SpeechEngine>(); };
    o.quit = [] {};
    auto sim = std::make_unique<Simulator>(std::move(o));
    sim->Form1_Load();
    sim->settings().Text2[0] = QStringLiteral(FD_SOURCE_DIR "/samples/data");
    return sim;
}

// The url must be one that MqttUrl can parse, since the result is dereferenced here without a
// test.
MqttClient::Options options(const QString& url)
{
    MqttClient::Options o;
    o.url = *MqttUrl::parse(url).url;
    return o;
}

// A broker, a leader, a follower and a client that sends commands.
struct Room {
    // Member order matters: the clients below take their url from this broker while they are
    // initialized, and destruction runs in reverse, so the broker goes last. In the same way the
    // timer outlives both simulators.
    MosquittoBroker broker;
    QTemporaryDir leaderFolder, followerFolder;
    ImmediateTimer timer;
    std::unique_ptr<Simulator> leaderSim = simulator(leaderFolder.path(), timer);
    std::unique_ptr<Simulator> followerSim = simulator(followerFolder.path(), timer);
    ConsoleCommandQueue commands{leaderSim->console()};
    ConsoleStateWatch watch{leaderSim->console(), commands};
    MqttClient leaderClient{options(broker.url(QStringLiteral("bench")))};
    MqttLeader leader{commands, watch, leaderClient};
    MqttClient followerClient{options(broker.url(QStringLiteral("bench")))};
    MqttFollower follower{followerSim->console(), followerSim->data(), followerSim->settings(), followerClient,
                          [](const QString&) {}};
    MqttClient sender{options(broker.url(QStringLiteral("bench")))};
    int replies = 0;

    Room()
    {
        QObject::connect(&sender, &MqttClient::messageReceived, [this](const MqttMessage&) { ++replies; });
        sender.subscribe(QStringLiteral("fd630/bench/reply"));
        for (MqttClient* c : {&leaderClient, &followerClient, &sender})
            c->start();
        spinUntil([this] { return leaderClient.isConnected() && followerClient.isConnected() && sender.isConnected(); });
        send("route 1 1");
        // The follower showing stop 1 means the command has passed through the leader and on to
        // the follower, so the timing starts from a known stop.
        spinUntil([this] { return follower.shown().stopNumber == 1; });
    }
    void send(const char* line) { sender.publish(QStringLiteral("fd630/bench/command"), line, 1, false); }
};

// Sorts its own copy and takes the element at p times the size, rounded down. With 300 samples,
// 0.5 gives index 150 and 0.99 gives index 297, the third largest; the cap keeps p = 1 on the last
// element.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

void BM_CommandToPanels(benchmark::State& state)
{
    Room room;
    DataIo& leaderData = room.leaderSim->data();
    std::vector<double> leaderMs, followerMs, arriveMs;
    bool forward = true;
    QElapsedTimer t;
    QObject::connect(&room.leaderClient, &MqttClient::messageReceived, [&] { arriveMs.push_back(double(t.nsecsElapsed()) / 1e6); });
    for (auto _ : state) {
        // CurrentIndex counts from 0 and stop numbers from 1. The walk goes from stop 1 up to 12
        // and then back down: at 12 the target is 11, at 1 it is 2, so each command asks for a
        // real change of stop.
        const int from = leaderData.CurrentIndex + 1;
        if (from >= 12)
            forward = false;
        if (from <= 1)
            forward = true;
        const int to = forward ? from + 1 : from - 1;
        t.start();
        room.send(forward ? "next" : "back");
        spinUntil([&] { return leaderData.CurrentIndex + 1 == to && room.leaderSim->console().data().CurrentIndex + 1 == to; });
        leaderMs.push_back(double(t.nsecsElapsed()) / 1e6);
        spinUntil([&] { return room.follower.shown().stopNumber == to; });
        // Read from the same start as the leader's time and only after the leader's wait, so it
        // covers the whole way and is never the smaller of the two.
        followerMs.push_back(double(t.nsecsElapsed()) / 1e6);
        // Google Benchmark expects seconds here, while the vectors hold milliseconds.
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    state.counters["arrive_p50_ms"] = percentile(arriveMs, 0.5);
    state.counters["leader_p50_ms"] = percentile(leaderMs, 0.5);
    state.counters["leader_p99_ms"] = percentile(leaderMs, 0.99);
    state.counters["follower_p50_ms"] = percentile(followerMs, 0.5);
    state.counters["follower_p99_ms"] = percentile(followerMs, 0.99);
}
BENCHMARK(BM_CommandToPanels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

// 1,000 command lines at once from one client: each is answered (most refused by the
// bounded line), and the longest gap between two turns of the event loop says
// whether the panel could repaint meanwhile.
void BM_FloodOfCommands(benchmark::State& state)
{
    Room room;
    QElapsedTimer t;
    double longestGapMs = 0;
    for (auto _ : state) {
        // The reply count runs on across iterations, so each one waits for 1,000 more than it
        // found.
        const int before = room.replies;
        for (int i = 0; i < 1000; ++i)
            room.send(i % 2 ? "next" : "back");
        t.start();
        QElapsedTimer gap;
        gap.start();
        // spinUntil calls this once per turn, so the time since the last call is the length of one
        // turn. The clock starts after the sending loop, which is therefore left out, and the
        // maximum is kept over all iterations.
        spinUntil([&] {
            longestGapMs = std::max(longestGapMs, double(gap.nsecsElapsed()) / 1e6);
            gap.start();
            return room.replies - before >= 1000;
        }, 30000);
    }
    state.counters["longest_gap_ms"] = longestGapMs;
}
BENCHMARK(BM_FloodOfCommands)->Unit(benchmark::kMillisecond)->Iterations(3);

// Drops debug, info and warning messages, so they do not mix with the benchmark's output.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which picks its platform plugin on construction. A value
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    installFontSubstitutions();
    if (MosquittoBroker::program().isEmpty()) {
        std::fprintf(stderr, "mosquitto is not installed\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
