// fd-ctl: drives a running simulator over the D-Bus session bus with the words
// of recording scripts, waits for each command's outcome, reads what its panel
// shows, and waits for stops or prints the simulator's events.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>

#include "CtlArguments.h"
#include "CtlOutput.h"
#include "MqttCtl.h"
#include "SimulatorSignals.h"
#include "console/ConsoleCommandQueue.h"
#include "console/ConsoleState.h"
#include "platform/ToolArguments.h"
#include "remote/RemoteConsole.h"
#include "remote/RemoteName.h"

namespace {

using namespace CtlOutput;

// The text repeats values that live elsewhere: the 60 s of wait-stop are
// CtlArguments::kDefaultWaitSeconds, and the exit statuses are CtlOutput::Exit. A change there
// needs one here.
constexpr const char* kHelp =
    "Usage: fd-ctl [--instance NAME | --mqtt URL] COMMAND [ARGUMENTS]\n"
    "Drives a running FD-630 simulator over the D-Bus session bus.\n"
    "\n"
    "Commands (the words of recording scripts):\n"
    "  route N [SECTION]        key route N (1-5 digits) and the section on the keypad, press リセット\n"
    "  next | back              データ送り | データ戻し\n"
    "  goto N                   show stop N at once, as one step to it would\n"
    "  clear on|off             表示消去\n"
    "  backlight off|on1|on2    the backlight buttons\n"
    "  late-night on|off        深夜料金\n"
    "  tape-next | tape-back | tape-stop\n"
    "                           the announcement buttons 送り, 戻し, ■\n"
    "  position LAT LON         the bus is at LAT LON (degrees): the display steps by position\n"
    "  Each waits until the command has run (behind a synchronous sound: until then)\n"
    "  and the panel shows what it did; --no-wait returns once the simulator has\n"
    "  taken it; --timeout S gives up waiting after S seconds.\n"
    "\n"
    "  cancel                   drop every command still waiting in the simulator\n"
    "  state [--json]           what the panel shows, as lines or one JSON object\n"
    "  wait-stop N [--timeout S]\n"
    "                           wait until stop N is on the panel (at most 60 s unless given)\n"
    "  watch [--json]           print every stop put on the panel as it happens; with\n"
    "                           --json every change of the state and every command's outcome\n"
    "\n"
    "Options:\n"
    "  --instance NAME   the simulator started with --instance NAME\n"
    "  --mqtt URL        through the MQTT broker, to the simulator leading mqtt[s]://[USER[:PASSWORD]@]HOST[:PORT]/BUS\n"
    "  --no-wait         return when the simulator has taken the command\n"
    "  --timeout S       how long wait-stop, or a command's wait, may take\n"
    "  -h, --help        this text\n"
    "  --version         the version\n"
    "\n"
    "Exit status: 0 done; 1 refused or dropped (the reason on stderr), no simulator\n"
    "running, or a timeout; 2 usage error.\n";

// How long the simulator may take to answer a call: it answers at once.
constexpr int kAnswerMs = 25000;

// Six significant digits without trailing zeros: 60 gives "60" and 1.5 gives "1.5".
QString seconds(double s)
{
    return QString::number(s, 'g', 6);
}

// Holds the connection together with the name of the simulator's service. Its calls print their
// own error, so a caller that gets nothing back only has to return kFailed.
class Client {
public:
    Client(QDBusConnection bus, QString service) : bus_(std::move(bus)), service_(std::move(service)) {}

    // False (with the message printed) when there is nobody to talk to.
    bool reachable() const
    {
        // Comes first because without a connection there is no bus to ask about the service.
        if (!bus_.isConnected()) {
            err(QStringLiteral("no simulator is running: there is no D-Bus session bus to reach it on"));
            return false;
        }
        // Only a snapshot: the simulator may still leave before the call, which describe() then
        // words the same way.
        if (!bus_.interface()->isServiceRegistered(service_).value()) {
            err(noSimulator());
            return false;
        }
        return true;
    }

    QString noSimulator() const
    {
        return QStringLiteral("no simulator is running (%1 is not on the session bus)").arg(service_);
    }

    // What went wrong, in fd-ctl's words; the simulator's own reasons as they are.
    QString describe(const QDBusMessage& error) const
    {
        // Sorted by the D-Bus error name, which is fixed, and not by the message text, which is
        // not.
        const QString name = error.errorName();
        auto is = [&name](const char* n) { return name == QLatin1String(n); };
        if (is("org.freedesktop.DBus.Error.ServiceUnknown") || is("org.freedesktop.DBus.Error.NameHasNoOwner"))
            return noSimulator();
        if (is("org.freedesktop.DBus.Error.NoReply") || is("org.freedesktop.DBus.Error.Timeout")
            || is("org.freedesktop.DBus.Error.TimedOut"))
            return QStringLiteral("the simulator did not answer within %1 s").arg(kAnswerMs / 1000);
        if (is("org.freedesktop.DBus.Error.Disconnected"))
            return QStringLiteral("the session bus has ended");
        if (is("org.freedesktop.DBus.Error.AccessDenied"))
            return QStringLiteral("the session bus does not let this call through (a simulator of another user?)");
        if (is("org.freedesktop.DBus.Error.UnknownMethod") || is("org.freedesktop.DBus.Error.UnknownObject")
            || is("org.freedesktop.DBus.Error.UnknownInterface"))
            return QStringLiteral("the simulator does not know this command (an older version?)");
        // Refused, Busy, InvalidArgs: the simulator's own words.
        return error.errorMessage();
    }

    // The answer, or the error printed and nothing.
    std::optional<QDBusMessage> call(QDBusMessage m) const
    {
        // Blocks without running an event loop and gives up after 25 s; the error that results
        // then gets the "did not answer" text from describe().
        const QDBusMessage reply = bus_.call(m, QDBus::Block, kAnswerMs);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            err(describe(reply));
            return std::nullopt;
        }
        return reply;
    }

    std::optional<QDBusMessage> call(const QString& method) const
    {
        return call(QDBusMessage::createMethodCall(service_, QLatin1String(RemoteConsole::kObjectPath),
                                                   QLatin1String(RemoteConsole::kInterface), method));
    }

    // The slot is looked up by its signature at run time, so changing a slot of SimulatorSignals
    // without its SLOT() text makes this connect fail instead of the compile.
    bool listen(const char* signal, SimulatorSignals* to, const char* slot)
    {
        if (bus_.connect(service_, QLatin1String(RemoteConsole::kObjectPath), QLatin1String(RemoteConsole::kInterface),
                         QLatin1String(signal), to, slot))
            return true;
        err(QStringLiteral("cannot listen to the simulator (%1)").arg(bus_.lastError().message()));
        return false;
    }

    // Returned by reference because EndWatch keeps it; the Client has to outlive the EndWatch.
    QDBusConnection& bus() { return bus_; }
    const QString& service() const { return service_; }

private:
    QDBusConnection bus_;
    QString service_;
};

// Calls `ended(busEnded)` once when the simulator leaves the bus or the bus itself ends.
class EndWatch {
public:
    EndWatch(Client& c, std::function<void(bool)> ended)
        : bus_(c.bus()), watcher_(c.service(), c.bus(), QDBusServiceWatcher::WatchForUnregistration),
          ended_(std::move(ended))
    {
        // The connection is asked at this moment, so that a service lost along with the bus is
        // reported as the end of the bus.
        QObject::connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, [this] { end(!bus_.isConnected()); });
        // A bus that goes away sends nothing: its connection only reads as closed.
        poll_.setInterval(250);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (!bus_.isConnected())
                end(true);
        });
        poll_.start();
    }

private:
    void end(bool busEnded)
    {
        // The watcher and the poll can both report the same end; only the first report reaches the
        // callback.
        if (done_)
            return;
        done_ = true;
        poll_.stop();
        ended_(busEnded);
    }

    QDBusConnection& bus_;
    QDBusServiceWatcher watcher_;
    QTimer poll_;
    std::function<void(bool)> ended_;
    bool done_ = false;
};

QString endText(bool busEnded)
{
    return busEnded ? QStringLiteral("the session bus has ended") : QStringLiteral("the simulator has ended");
}

// Sends the command; unless told not to, waits for its outcome.
int runCommand(Client& c, const CtlArguments& a)
{
    const std::optional<QDBusMessage> call = RemoteConsole::callFor(c.service(), *a.command);
    // A command that has no D-Bus call leaves nothing to send and counts as done.
    if (!call)
        return kOk;
    SimulatorSignals heard;
    // Outcomes are told to everyone listening: ours is the one with our id.
    std::map<uint, std::pair<bool, QString>> outcomes;
    // Empty until the reply has told the id, which is also how onDone knows whether it can tell
    // our outcome from others.
    std::optional<uint> ours;
    int exitCode = kFailed;
    // The reason for a cancelled command is a fixed text of the queue; it is swapped for one that
    // names what may have cancelled it. Other reasons are printed as they come.
    auto settle = [&](bool ok, const QString& reason) {
        if (!ok)
            err(reason == ConsoleCommandQueue::cancelledReason()
                    ? QStringLiteral("cancelled before it ran (fd-ctl cancel, or ■ on the console)")
                    : reason);
        exitCode = ok ? kOk : kFailed;
        QCoreApplication::exit(exitCode);
    };
    // While our id is unknown every outcome is kept, since any of them may be ours. If the outcome
    // of 7 is heard first and the reply then says 7, the lookup below finds it. Once the id is
    // known, the outcomes of other commands are ignored.
    heard.onDone = [&](uint id, bool ok, const QString& reason, qlonglong) {
        if (ours && id == *ours)
            settle(ok, reason);
        else if (!ours)
            outcomes[id] = {ok, reason};
    };
    // Listening before the call: the outcome may follow the answer at once.
    if (a.wait && !c.listen("CommandDone", &heard, SLOT(commandDone(uint, bool, QString, qlonglong))))
        return kFailed;
    const std::optional<QDBusMessage> reply = c.call(*call);
    if (!reply)
        return kFailed;
    // The reply alone means that the simulator has taken the command, not that it has run.
    if (!a.wait)
        return kOk;
    // A reply without arguments reads as id 0.
    ours = reply->arguments().value(0).toUInt();
    // Answered by returning and not through settle(): an exit() asked for before exec() has no
    // effect, and the loop would then wait for an outcome that has already passed.
    if (const auto it = outcomes.find(*ours); it != outcomes.end()) {
        if (!it->second.first)
            err(it->second.second);
        return it->second.first ? kOk : kFailed;
    }
    // Declared after exitCode, which its callback writes, so it is destroyed first.
    EndWatch end(c, [&](bool busEnded) {
        err(endText(busEnded) + QStringLiteral(" before the command had run"));
        exitCode = kFailed;
        QCoreApplication::exit(kFailed);
    });
    // Ends only our wait; the command stays in the simulator's queue. Without --timeout there is
    // no timer, and the wait lasts until the outcome or the end of the simulator or the bus.
    if (a.timeoutSeconds)
        QTimer::singleShot(qint64(*a.timeoutSeconds * 1000), [&] {
            err(QStringLiteral("the command had not run within %1 s (it still waits: fd-ctl cancel drops it)")
                    .arg(seconds(*a.timeoutSeconds)));
            exitCode = kFailed;
            QCoreApplication::exit(kFailed);
        });
    QCoreApplication::exec();
    return exitCode;
}

// An empty queue is no failure: it prints "cancelled 0 commands" and returns 0.
int cancel(Client& c)
{
    const std::optional<QDBusMessage> r = c.call(QStringLiteral("Cancel"));
    if (!r)
        return kFailed;
    const uint n = r->arguments().value(0).toUInt();
    out(n == 1 ? QStringLiteral("cancelled 1 command") : QStringLiteral("cancelled %1 commands").arg(n));
    return kOk;
}

// Nothing is returned only after a message has been printed, so callers add none of their own.
std::optional<QVariantMap> readState(Client& c)
{
    const std::optional<QDBusMessage> r = c.call(QStringLiteral("State"));
    if (!r)
        return std::nullopt;
    // constFirst() must not be called on an empty list.
    if (r->arguments().isEmpty()) {
        err(QStringLiteral("the simulator sent no state"));
        return std::nullopt;
    }
    // Qt hands over a received map as a packed QDBusArgument; qdbus_cast unpacks it, where a plain
    // toMap() would give an empty map.
    return qdbus_cast<QVariantMap>(r->arguments().constFirst());
}

int printState(Client& c, bool asJson)
{
    const std::optional<QVariantMap> m = readState(c);
    if (!m)
        return kFailed;
    // The namespace has to be written out: the printState above is found first and hides the one
    // that the using directive brings in.
    CtlOutput::printState(ConsoleState::fromVariantMap(*m), asJson);
    return kOk;
}

// wait-stop and watch: until the stop, the simulator's or the bus's end, or the timeout.
int listen(Client& c, const CtlArguments& a)
{
    SimulatorSignals heard;
    const bool watch = a.kind == CtlArguments::Kind::Watch;
    // Only watch --json takes the state and outcome signals. Plain watch and wait-stop hear
    // StopChanged alone, so of the handlers set below only those whose signal was connected are
    // called.
    const bool events = watch && a.json;
    // Stops at the first connection that fails, so just one message is printed.
    if (events ? !c.listen("StateChanged", &heard, SLOT(stateChanged(QVariantMap)))
                     || !c.listen("CommandDone", &heard, SLOT(commandDone(uint, bool, QString, qlonglong)))
               : !c.listen("StopChanged", &heard, SLOT(stopChanged(int, QString))))
        return kFailed;
    int exitCode = kFailed;
    EndWatch end(c, [&](bool busEnded) {
        err(endText(busEnded));
        // A watch ends well with the simulator; a bus that goes away cuts it short.
        exitCode = watch && !busEnded ? kOk : kFailed;
        QCoreApplication::exit(exitCode);
    });
    // watch prints each stop and goes on; wait-stop ignores the others and ends at the one asked
    // for.
    heard.onStop = [&](int number, const QString& name) {
        if (watch) {
            out(QStringLiteral("%1 %2").arg(number).arg(name));
        } else if (number == a.stop) {
            exitCode = kOk;
            QCoreApplication::exit(kOk);
        }
    };
    heard.onState = [&](const QVariantMap& m) {
        QJsonObject o = ConsoleState::fromVariantMap(m).toJson();
        // The event field tells the two kinds of line apart: "state" here, "done" for an outcome.
        o[QStringLiteral("event")] = QStringLiteral("state");
        out(json(o));
    };
    heard.onDone = [&](uint id, bool ok, const QString& reason, qlonglong timeMs) {
        // The id is widened to qint64 because QJsonValue has no constructor for an unsigned int
        // and the choice would be ambiguous.
        out(json({{QStringLiteral("event"), QStringLiteral("done")},
                  {QStringLiteral("id"), qint64(id)},
                  {QStringLiteral("ok"), ok},
                  {QStringLiteral("reason"), reason},
                  {QStringLiteral("time_ms"), timeMs}}));
    };
    // The state is read after listening has begun. The other way round, a stop put on the panel
    // between the two steps would be missed and the wait would run into its timeout.
    if (!watch) {
        // Already on the panel (the state is what the panel shows): nothing to wait for.
        const std::optional<QVariantMap> s = readState(c);
        if (!s)
            return kFailed;
        // A missing key reads as 0, which matches no request, since parse() takes stops from 1 to
        // 301 only.
        if ((*s)[QStringLiteral("stop_number")].toInt() == a.stop)
            return kOk;
        // The timeout can be read without a test because parse() fills in the default for
        // wait-stop. It counts from here, after the state has been read.
        QTimer::singleShot(qint64(*a.timeoutSeconds * 1000), [&] {
            err(QStringLiteral("stop %1 was not reached within %2 s").arg(a.stop).arg(seconds(*a.timeoutSeconds)));
            exitCode = kFailed;
            QCoreApplication::exit(kFailed);
        });
    }
    // A watch has no timer, so only the end of the simulator or of the bus leaves this loop.
    QCoreApplication::exec();
    return exitCode;
}

// Qt's own diagnostics (the bus thread's notes as the program ends) are not
// fd-ctl's output: it reports everything it has to say itself.
void dropQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Fatal messages still get through, since Qt aborts the program after one and it would
    // otherwise die without a word.
    if (type == QtFatalMsg)
        std::fprintf(stderr, "fd-ctl: %s\n", qUtf8Printable(text));
}

} // namespace

int main(int argc, char* argv[])
{
    // Installed before the application object, so that messages from its construction are dropped
    // too.
    qInstallMessageHandler(dropQtMessages);
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (const auto code = ToolArguments::answerHelpOrVersion(QStringLiteral("fd-ctl"), args, kHelp))
        return *code;
    const CtlArguments::Parsed parsed = CtlArguments::parse(args);
    if (!parsed.arguments)
        return ToolArguments::usageError(QStringLiteral("fd-ctl"), parsed.error);
    // Refers into parsed, which therefore has to stay alive until the command is done.
    const CtlArguments& a = *parsed.arguments;
    // Help and version are answered here, before any bus or broker is touched.
    switch (a.kind) {
    case CtlArguments::Kind::Help:
        std::fputs(kHelp, stdout);
        return kOk;
    case CtlArguments::Kind::Version:
        std::printf("%s\n", qUtf8Printable(ToolArguments::versionText(QStringLiteral("fd-ctl"))));
        return kOk;
    default:
        break;
    }
    // Over MQTT the session bus is never opened, so this also works where there is none.
    if (a.mqtt)
        return MqttCtl::run(a);
    // A connection of our own, closed before the program's end, so that no late
    // message of the bus thread meets a half torn-down program.
    const QString connectionName = QStringLiteral("fd-ctl");
    // The lambda bounds the life of the Client. Qt keeps a connection open as long as a
    // QDBusConnection object refers to it, so the Client's copy has to be gone before
    // disconnectFromBus() below can close it. The int casts give all returns the one type that the
    // deduced return type needs.
    const int code = [&] {
        Client client(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName),
                      RemoteName::service(a.instance));
        if (!client.reachable())
            return int(kFailed);
        switch (a.kind) {
        case CtlArguments::Kind::Console:
            return runCommand(client, a);
        case CtlArguments::Kind::Cancel:
            return cancel(client);
        case CtlArguments::Kind::State:
            return printState(client, a.json);
        case CtlArguments::Kind::WaitStop:
        case CtlArguments::Kind::Watch:
            return listen(client, a);
        // Help and Version have already returned above; this branch gives the lambda a value on
        // every path.
        default:
            return int(kUsage);
        }
    }();
    QDBusConnection::disconnectFromBus(connectionName);
    return code;
}
