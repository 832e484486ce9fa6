// fd-record: a video of the fare display panel and its sound, made from a script
// of console actions on a virtual clock.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

#include "gps/Track.h"
#include "gps/TrackReplay.h"
#include "platform/Fonts.h"
#include "platform/TerminationSignals.h"
#include "platform/ToolArguments.h"
#include "platform/ToolMessages.h"
#include "record/RecordScript.h"
#include "record/ScriptRecorder.h"

#include "RecordArguments.h"

namespace {

void err(const QString& text)
{
    ToolMessages::error("fd-record", text);
}

// A script is a small text file; anything larger is not one.
constexpr qint64 kMaxScriptBytes = 4 * 1024 * 1024;
// A file that is no script at all would give a line for each of its lines.
constexpr int kMaxErrorLines = 20;

// Ctrl+C and SIGTERM, noted on a thread of their own: the recording runs without
// an event loop and asks once a frame.
class StopWatch {
public:
    // The anchor lives in the new thread, so the lambda runs there and the signal object belongs
    // to that thread, whose event loop serves it while the main thread is busy recording. The
    // blocking call returns only once the object is connected, so no signal is missed after
    // construction.
    StopWatch()
    {
        thread_.start();
        anchor_.moveToThread(&thread_);
        QMetaObject::invokeMethod(&anchor_, [this] {
            signals_ = new TerminationSignals({SIGINT, SIGTERM});
            QObject::connect(signals_, &TerminationSignals::received, [this](int n) { received_ = n; });
        }, Qt::BlockingQueuedConnection);
    }
    // The order matters: the signal object is deleted in its own thread while that thread's event
    // loop still runs. Only then is the loop ended and waited for, since a QThread must not be
    // destroyed while running.
    ~StopWatch()
    {
        QMetaObject::invokeMethod(&anchor_, [this] { delete signals_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    // 0 until a signal has come, then the number of the latest one. Atomic, because it is written
    // in the other thread and read in this one.
    int received() const { return received_; }

private:
    QThread thread_;
    QObject anchor_;
    TerminationSignals* signals_ = nullptr;
    std::atomic<int> received_{0};
};


// The ride's fixes as script actions at the track's own times from startMs; the
// video lasts to the ride's end unless the script ends it.
void addTrack(RecordScript& script, const Track& track, qint64 startMs, bool scriptEnds)
{
    // The moment on the track's own clock that becomes 0 s of the video. The track must have at
    // least one point, and the points are taken to be in order of time.
    const qint64 first = track.points.front().timeMs + startMs;
    std::vector<ScriptAction> fixes;
    // With points at 0, 10 and 20 s and a start of 15 s, the search stops at the 10 s point. Its
    // time would be -5 s and is raised to 0, so the ride has a place from the first frame; the 20
    // s point falls at 5 s.
    std::size_t i = 0;
    // The place at 0 s is the last point at or before it.
    while (i + 1 < track.points.size() && track.points[i + 1].timeMs <= first)
        ++i;
    for (; i < track.points.size(); ++i) {
        const qint64 ms = std::max<qint64>(0, track.points[i].timeMs - first);
        if (ms > RecordScript::kMaxMs || (scriptEnds && ms > script.endMs))
            break;
        ScriptAction a;
        a.ms = ms;
        a.command.kind = ConsoleCommand::Kind::Position;
        a.command.lat = track.points[i].position.lat;
        a.command.lon = track.points[i].position.lon;
        // The track's own time, not the video's: a.ms says when the action runs, this says when
        // the fix was taken.
        a.command.timeMs = track.points[i].timeMs;
        fixes.push_back(a);
    }
    // One second more than the last fix, so that its effect can be seen: a last fix at 60 s gives
    // an end of 61 s. A script that runs longer keeps its later end.
    if (!scriptEnds && !fixes.empty())
        script.endMs = std::max(script.endMs, fixes.back().ms + 1000);
    // Script lines first where both fall at one moment: a route set at 0 s precedes the ride.
    std::vector<ScriptAction> merged;
    merged.reserve(script.actions.size() + fixes.size());
    // std::merge needs both lists sorted by time and takes from the first one on a tie, so the
    // script has to be the first range.
    std::merge(script.actions.begin(), script.actions.end(), fixes.begin(), fixes.end(), std::back_inserter(merged),
               [](const ScriptAction& a, const ScriptAction& b) { return a.ms < b.ms; });
    script.actions = std::move(merged);
}
} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is made, which reads it to choose its platform. A value the
    // user has set is respected.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (const auto code = ToolArguments::answerHelpOrVersion(QStringLiteral("fd-record"), args, RecordArguments::helpText()))
        return *code;
    const RecordArguments::Parsed parsed = RecordArguments::parse(args);
    if (!parsed.arguments)
        return ToolArguments::usageError(QStringLiteral("fd-record"), parsed.error);
    const RecordArguments& a = *parsed.arguments;
    if (a.help) {
        std::fputs(RecordArguments::helpText(), stdout);
        return 0;
    }

    // A track alone: the route of --route, then the ride.
    QFile file(a.scriptFile);
    if (!a.scriptFile.isEmpty() && !file.open(QIODevice::ReadOnly)) {
        err(QStringLiteral("%1: cannot open: %2").arg(a.scriptFile, file.errorString()));
        return 2;
    }
    // The size is checked before reading, and the read itself is limited as well, so a file whose
    // size is not known beforehand can't fill the memory.
    if (file.size() > kMaxScriptBytes) {
        err(QStringLiteral("%1: too large for a script (%2 bytes)").arg(a.scriptFile).arg(file.size()));
        return 2;
    }
    const QByteArray bytes = a.scriptFile.isEmpty() ? QByteArray() : file.read(kMaxScriptBytes + 1);
    RecordScript::Parsed script;
    if (a.scriptFile.isEmpty())
        script.script = RecordScript{};
    else
        script = RecordScript::parse(QString::fromUtf8(bytes));
    if (!script.script) {
        for (qsizetype i = 0; i < std::min<qsizetype>(script.errors.size(), kMaxErrorLines); ++i)
            err(a.scriptFile + QStringLiteral(": ") + script.errors[i]);
        if (script.errors.size() > kMaxErrorLines)
            err(QStringLiteral("%1: … and %2 more").arg(a.scriptFile).arg(script.errors.size() - kMaxErrorLines));
        err(QStringLiteral("nothing written"));
        return 2;
    }

    // A copy, so that script.script still holds the actions as read; the test for an explicit end
    // below depends on that.
    RecordScript recording = *script.script;
    if (!a.route.isEmpty()) {
        ConsoleCommand route;
        route.kind = ConsoleCommand::Kind::Route;
        route.route = a.route;
        route.section = a.section;
        // Put at the front with time 0, so the list stays sorted and the route is set before any
        // script action at 0 s.
        recording.actions.insert(recording.actions.begin(), ScriptAction{0, route, 0});
    }
    if (!a.gpsTrack.isEmpty()) {
        Track track;
        QString why;
        qint64 startMs = 0;
        if (!TrackFile::read(a.gpsTrack, track, &why)) {
            err(QStringLiteral("--gps %1").arg(why));
            err(QStringLiteral("nothing written"));
            return 2;
        }
        if (!TrackReplay::parseStart(a.gpsStart, track, &startMs, &why)) {
            err(why);
            return 2;
        }
        if (track.skipped)
            err(QStringLiteral("%1: %2").arg(a.gpsTrack, track.summary()));
        // A script without "end" lasts until its last action, so an end later than that must have
        // been written. With the last action at 8.5 s and an end at 20 s, the ride is cut at 20 s
        // instead of lengthening the video.
        const bool explicitEnd = !script.script->actions.empty() && script.script->endMs > script.script->actions.back().ms;
        addTrack(recording, track, startMs, !a.scriptFile.isEmpty() && explicitEnd);
    }
    if (recording.actions.empty()) {
        err(QStringLiteral("nothing to record: the script has no action"));
        return 2;
    }

    ToolMessages::showDiagnostics(a.verbose);
    av_log_set_level(a.verbose ? AV_LOG_INFO : AV_LOG_ERROR);
    QApplication app(argc, argv);
    StopWatch stopWatch;
    QApplication::setApplicationName(QStringLiteral("FD-630"));
    QApplication::setQuitOnLastWindowClosed(false);
    installFontSubstitutions();

    // Progress only for a person watching a terminal.
    const bool tty = isatty(fileno(stderr)) != 0;
    QElapsedTimer wall;
    wall.start();
    // Far enough in the past for the very first call to pass the 200 ms test.
    qint64 lastShown = -1000;
    auto progress = [&](const ScriptRecorder::Progress& p) {
        const qint64 now = wall.elapsed();
        // At most about five updates a second, but the last frame is let through so that the line
        // ends on the full count.
        if (now - lastShown < 200 && p.frame != p.frames)
            return;
        lastShown = now;
        // Seconds of video made per second of waiting: 300 frames at 30 fps in 2 s are 10 s / 2 s
        // = 5.0x. The tests avoid a division by zero at the start.
        const double speed = now > 0 && p.fps > 0 ? (double(p.frame) / p.fps) / (double(now) / 1000.0) : 0.0;
        std::fprintf(stderr, "\rfd-record: frame %lld / %lld, %.1fx real time ", static_cast<long long>(p.frame),
                     static_cast<long long>(p.frames), speed);
        std::fflush(stderr);
    };
    ScriptRecorder::ProgressFn shown;
    if (tty)
        shown = progress;
    // The recorder gets an empty function when there is no terminal. The second function is how it
    // learns of a signal, as no event loop runs here to deliver one.
    const ScriptRecorder::Result r = ScriptRecorder::record(a.request, recording, shown,
                                                            [&stopWatch] { return stopWatch.received() != 0; });
    if (tty)
        std::fputs("\n", stderr);
    if (r.stopped) {
        const int signal = stopWatch.received();
        err(QStringLiteral("stopped by %1: nothing written%2")
                .arg(QString::fromLatin1(signal == SIGINT ? "SIGINT" : "SIGTERM"),
                     QFile::exists(a.request.output) ? QStringLiteral(", %1 is as it was").arg(a.request.output)
                                                     : QString()));
        // The shell's convention for a program ended by a signal: SIGINT is 2 and gives 130,
        // SIGTERM is 15 and gives 143.
        return 128 + signal;
    }
    if (r.exit != 0) {
        err(r.error);
        return r.exit;
    }
    // Notes don't change the status: the video has been written and the program still ends with 0.
    for (const QString& note : r.notes)
        err(QStringLiteral("note: ") + note);
    return 0;
}
