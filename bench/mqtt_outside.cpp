// The simulator on a real Mosquitto measured from outside, as a room meets it: the real
// FD-630 leading a bus and another following it, each on an X server of its own (Xvfb);
// a client publishes "next" and "back" in turn with libmosquitto and times until the fares
// row of each panel on its screen has changed (XGetImage of the row, looked at about every
// half millisecond: look_ms). Counters: p50/p99 of the leader's and the follower's panel,
// the p50 of the leader's new state as the client receives it, the machine's load.
// Run with the broker as installed and with set_tcp_nodelay, commands 30 ms and 300 ms apart.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mosquitto.h>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "MosquittoBroker.h"

extern char** environ;

namespace {

// The panel sits at the top left of a screen without a window manager; its row of fares
// changes between the first two stops of route 1 (blank, then 160).
constexpr int kRowX = 128;
constexpr int kRowY = 38;
constexpr int kRowWidth = 386;
constexpr int kRowHeight = 36;
constexpr int kStepTimeoutMs = 5000;

// An X server of its own, read back through Xlib. On a number of its own, checked by
// its lock file: -displayfd, while it looks for a free number, would bind and drop the
// sockets of servers already running (other tests' or benchmarks').
class PrivateX {
public:
    PrivateX()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        const QByteArray program = QFile::encodeName(xvfb);
        int n = 200 + int(getpid() % 700);
        for (int tries = 0; tries < 100 && !display_; ++tries, n = 200 + (n - 200 + 1 + tries % 7) % 700) {
            const QByteArray number = ":" + QByteArray::number(n);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            const char* argv[] = {"Xvfb", number.constData(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset", nullptr};
            pid_t pid = -1;
            const bool spawned =
                posix_spawn(&pid, program.constData(), &actions, nullptr, const_cast<char**>(argv), environ) == 0;
            posix_spawn_file_actions_destroy(&actions);
            if (!spawned)
                return;
            QElapsedTimer t;
            t.start();
            bool exited = false;   // the number was taken
            while (t.elapsed() < 30000 && !(exited = waitpid(pid, nullptr, WNOHANG) != 0)) {
                // The lock file names the server that holds the number: ours, not one met there.
                QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(n));
                if (lock.open(QIODevice::ReadOnly) && lock.readAll().trimmed().toInt() == pid) {
                    display_ = XOpenDisplay(number.constData());
                    if (display_)
                        break;
                }
                usleep(50000);
            }
            if (display_) {
                pid_ = pid;
                name_ = QString::fromLatin1(number);
            } else if (!exited) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    ~PrivateX()
    {
        if (display_)
            XCloseDisplay(display_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    PrivateX(const PrivateX&) = delete;
    PrivateX& operator=(const PrivateX&) = delete;

    bool ok() const { return display_ != nullptr; }
    const QString& name() const { return name_; }

    // The fares row as on the screen now.
    std::vector<char> row() const
    {
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), kRowX, kRowY, kRowWidth, kRowHeight,
                                  AllPlanes, ZPixmap);
        if (!image)
            return {};
        std::vector<char> bytes(image->data, image->data + std::size_t(image->bytes_per_line) * kRowHeight);
        XDestroyImage(image);
        return bytes;
    }

private:
    pid_t pid_ = -1;
    QString name_;
    Display* display_ = nullptr;
};

// A simulator in a folder of its own (its settings beside it, route 1 in its data).
class Simulator {
public:
    Simulator(const QString& display, const QStringList& arguments)
    {
        const QString exe = dir_.filePath(QStringLiteral("FD-630"));
        QFile::copy(QStringLiteral(FD_SIMULATOR), exe);
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile portable(dir_.filePath(QStringLiteral("FD-630.portable")));
        portable.open(QIODevice::WriteOnly);
        QFile::copy(QStringLiteral(FD_SOURCE_DIR "/samples/data/1.hy3"), dir_.filePath(QStringLiteral("1.hy3")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));   // scripts/bench runs the benchmarks offscreen
        // No session bus: not the user's (a simulator there keeps its name), and an address
        // where none is, so that libdbus forks no dbus-launch to look for one.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("no-session-bus")));
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(dir_.path());
        process_.setStandardOutputFile(dir_.filePath(QStringLiteral("log")));
        process_.setStandardErrorFile(dir_.filePath(QStringLiteral("log")), QIODevice::Append);
        process_.start(exe, arguments);
        process_.waitForStarted(10000);
    }
    ~Simulator()
    {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool running() const { return process_.state() == QProcess::Running; }

private:
    QTemporaryDir dir_;
    QProcess process_;
};

// The client that sends the commands and reads the retained state.
class Sender {
public:
    explicit Sender(int port)
    {
        mosquitto_lib_init();
        mosq_ = mosquitto_new(nullptr, true, this);
        mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
            auto* s = static_cast<Sender*>(self);
            const QByteArray payload(static_cast<const char*>(m->payload), m->payloadlen);
            if (std::strcmp(m->topic, "fd630/bench/state") == 0) {
                s->state_ = QJsonDocument::fromJson(payload).object();
                ++s->states_;
            }
            else if (std::strcmp(m->topic, "fd630/bench/online") == 0)
                s->online_ = payload == "1";
        });
        // As the simulator's own clients: a command never waits behind the ACK of a PUBACK.
        mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
        connected_ = mosquitto_connect(mosq_, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS;
        mosquitto_subscribe(mosq_, nullptr, "fd630/bench/state", 1);
        mosquitto_subscribe(mosq_, nullptr, "fd630/bench/online", 1);
    }
    ~Sender()
    {
        mosquitto_disconnect(mosq_);
        mosquitto_destroy(mosq_);
        mosquitto_lib_cleanup();
    }

    // Sent at once: without a loop thread libmosquitto writes the packet in this call.
    void send(const char* line)
    {
        mosquitto_publish(mosq_, nullptr, "fd630/bench/command", int(std::strlen(line)), line, 1, false);
    }
    void pump(int ms = 0) { mosquitto_loop(mosq_, ms, 1); }

    bool connected() const { return connected_; }
    bool online() const { return online_; }
    const QJsonObject& state() const { return state_; }
    int states() const { return states_; }

private:
    mosquitto* mosq_ = nullptr;
    bool connected_ = false;
    bool online_ = false;
    QJsonObject state_;
    int states_ = 0;
};

bool pumpUntil(Sender& sender, const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        sender.pump(5);
    }
    return true;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// Both panels have taken a command: times from the send until each row changed.
struct Step {
    double leaderMs = -1;
    double followerMs = -1;
    double stateMs = -1;   // the leader's new state received by the client
    int polls = 0;
};

std::optional<Step> step(Sender& sender, const PrivateX& lead, const PrivateX& follow, const char* line, int pauseMs)
{
    const std::vector<char> leaderBefore = lead.row();
    const std::vector<char> followerBefore = follow.row();
    Step s;
    const int states = sender.states();
    QElapsedTimer t;
    t.start();
    sender.send(line);
    while (s.leaderMs < 0 || s.followerMs < 0 || s.stateMs < 0) {
        if (s.leaderMs < 0 && lead.row() != leaderBefore)
            s.leaderMs = double(t.nsecsElapsed()) / 1e6;
        if (s.followerMs < 0 && follow.row() != followerBefore)
            s.followerMs = double(t.nsecsElapsed()) / 1e6;
        if (t.elapsed() > kStepTimeoutMs)
            return std::nullopt;
        if (s.leaderMs < 0 || s.followerMs < 0)
            ++s.polls;
        sender.pump();
        if (s.stateMs < 0 && sender.states() != states)
            s.stateMs = double(t.nsecsElapsed()) / 1e6;
        usleep(200);
    }
    // Both panels settle (and the replies come in) before the next command: a quick hand
    // on the buttons, or a slow one.
    const qint64 done = t.elapsed();
    while (t.elapsed() < done + pauseMs)
        sender.pump(5);
    return s;
}

void BM_CommandToPanelsFromOutside(benchmark::State& state)
{
    if (MosquittoBroker::program().isEmpty() || QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        state.SkipWithError("needs mosquitto and Xvfb");
        return;
    }
    // The broker as installed, or with Nagle's algorithm off on its sockets: otherwise a
    // small message that follows another within the peer's delayed ACK (up to 40 ms on
    // Linux) waits for that ACK.
    const bool noDelay = state.range(0) != 0;
    const int pauseMs = int(state.range(1));
    MosquittoBroker broker({}, {}, noDelay ? QStringLiteral("set_tcp_nodelay true\n") : QString());
    PrivateX leadScreen, followScreen;
    if (!leadScreen.ok() || !followScreen.ok()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const QString url = broker.url(QStringLiteral("bench"));
    Sender sender(broker.port());
    Simulator leader(leadScreen.name(), {QStringLiteral("--mqtt"), url});
    if (!sender.connected() || !pumpUntil(sender, [&] { return sender.online(); }, 60000)) {
        state.SkipWithError("the leader did not come online");
        return;
    }
    Simulator follower(followScreen.name(), {QStringLiteral("--follow"), url});
    sender.send("route 1 1");
    const auto atStop = [&](int n) {
        return sender.state().value(QStringLiteral("stop_number")).toInt() == n
               && !sender.state().value(QStringLiteral("lamp_test")).toBool();
    };
    if (!pumpUntil(sender, [&] { return atStop(1); }, 30000)) {
        state.SkipWithError("route 1 was not set");
        return;
    }
    // Until the follower is up and drawing: both rows change with each command.
    for (int warm = 0; warm < 6; ++warm) {
        std::optional<Step> s;
        for (int tries = 0; tries < 10 && !s; ++tries)
            s = step(sender, leadScreen, followScreen, warm % 2 ? "back" : "next", pauseMs);
        if (!s) {
            state.SkipWithError("the follower's panel did not change");
            return;
        }
    }
    std::vector<double> leaderMs, followerMs, stateMs;
    double pollMs = 0;
    int polls = 0;
    bool forward = true;
    for (auto _ : state) {
        const std::optional<Step> s = step(sender, leadScreen, followScreen, forward ? "next" : "back", pauseMs);
        if (!s) {
            state.SkipWithError("a panel did not change within 5 s");
            return;
        }
        forward = !forward;
        leaderMs.push_back(s->leaderMs);
        followerMs.push_back(s->followerMs);
        stateMs.push_back(s->stateMs);
        pollMs += std::max(s->leaderMs, s->followerMs);
        polls += s->polls;
        state.SetIterationTime(s->followerMs / 1e3);
    }
    if (!leader.running() || !follower.running())
        state.SkipWithError("a simulator ended");
    state.counters["state_p50_ms"] = percentile(stateMs, 0.5);
    // How finely the panels were watched: one look at both screens.
    state.counters["look_ms"] = polls ? pollMs / polls : 0;
    // Every wake-up in the chain (broker, simulator, X server) waits its turn on a busy machine.
    if (double load[1]; getloadavg(load, 1) == 1)
        state.counters["load_average"] = load[0];
    state.counters["leader_p50_ms"] = percentile(leaderMs, 0.5);
    state.counters["leader_p99_ms"] = percentile(leaderMs, 0.99);
    state.counters["follower_p50_ms"] = percentile(followerMs, 0.5);
    state.counters["follower_p99_ms"] = percentile(followerMs, 0.99);
}
// Arguments: set_tcp_nodelay on the broker (0: as installed), the pause between commands in ms.
BENCHMARK(BM_CommandToPanelsFromOutside)
    ->ArgNames({"nodelay", "pause_ms"})
    ->Args({0, 30})
    ->Args({1, 30})
    ->Args({0, 300})
    ->Args({1, 300})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(150);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
