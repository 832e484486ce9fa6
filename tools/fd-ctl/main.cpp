// fd-ctl: drives a running simulator over the D-Bus session bus with the words
// of recording scripts, reads what its panel shows, and waits for stops.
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

#include "CtlArguments.h"
#include "MqttCtl.h"
#include "StopListener.h"
#include "console/ConsoleState.h"
#include "platform/ToolArguments.h"
#include "remote/RemoteConsole.h"
#include "remote/RemoteName.h"

namespace {

enum Exit { kOk = 0, kFailed = 1, kUsage = 2 };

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
    "  state [--json]           what the console and the panel show, as lines or one JSON object\n"
    "  wait-stop N [--timeout S]\n"
    "                           wait until stop N is on the panel\n"
    "  watch [--json]           print every stop put on the panel, as it happens\n"
    "\n"
    "Options:\n"
    "  --instance NAME   the simulator started with --instance NAME\n"
    "  --mqtt URL        through the MQTT broker, to the simulator leading mqtt[s]://[USER[:PASSWORD]@]HOST[:PORT]/BUS\n"
    "  -h, --help        this text\n"
    "  --version         the version\n"
    "\n"
    "Exit status: 0 done, 1 refused by the console (its message on stderr), no simulator\n"
    "running or a timeout, 2 usage error.\n";

void err(const QString& text)
{
    std::fprintf(stderr, "fd-ctl: %s\n", qUtf8Printable(text));
}

void out(const QString& text)
{
    std::fprintf(stdout, "%s\n", qUtf8Printable(text));
    std::fflush(stdout);
}

QString onOff(bool b)
{
    return b ? QStringLiteral("on") : QStringLiteral("off");
}

class Client {
public:
    Client(QDBusConnection bus, QString service) : bus_(std::move(bus)), service_(std::move(service)) {}

    // False (with the message printed) when there is nobody to talk to.
    bool reachable() const
    {
        if (!bus_.isConnected()) {
            err(QStringLiteral("no simulator is running: there is no D-Bus session bus (%1)")
                    .arg(bus_.lastError().message()));
            return false;
        }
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

    // The reply, or an error message printed and nullopt.
    std::optional<QDBusMessage> call(const QString& method, const QVariantList& args = {}) const
    {
        QDBusMessage m = QDBusMessage::createMethodCall(service_, QLatin1String(RemoteConsole::kObjectPath),
                                                        QLatin1String(RemoteConsole::kInterface), method);
        m.setArguments(args);
        // Long enough for a command held behind a synchronous sound.
        const QDBusMessage reply = bus_.call(m, QDBus::Block, 120000);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            const QString name = reply.errorName();
            if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
                || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
                err(noSimulator());
            else
                err(reply.errorMessage());
            return std::nullopt;
        }
        return reply;
    }

    QDBusConnection& bus() { return bus_; }
    const QString& service() const { return service_; }

private:
    QDBusConnection bus_;
    QString service_;
};

int runCommand(Client& c, const ConsoleCommand& cmd)
{
    using Kind = ConsoleCommand::Kind;
    static const char* const kModes[] = {"off", "on1", "on2"};
    std::optional<QDBusMessage> r;
    switch (cmd.kind) {
    case Kind::Route: r = c.call(QStringLiteral("SetRoute"), {cmd.route, cmd.section}); break;
    case Kind::Next: r = c.call(QStringLiteral("Next")); break;
    case Kind::Back: r = c.call(QStringLiteral("Back")); break;
    case Kind::GoTo: r = c.call(QStringLiteral("GoTo"), {cmd.stop}); break;
    case Kind::Clear: r = c.call(QStringLiteral("Clear"), {cmd.on}); break;
    case Kind::Backlight: r = c.call(QStringLiteral("Backlight"), {QString::fromLatin1(kModes[cmd.backlight])}); break;
    case Kind::LateNight: r = c.call(QStringLiteral("LateNight"), {cmd.on}); break;
    case Kind::TapeNext: r = c.call(QStringLiteral("TapeNext")); break;
    case Kind::TapeBack: r = c.call(QStringLiteral("TapeBack")); break;
    case Kind::TapeStop: r = c.call(QStringLiteral("TapeStop")); break;
    case Kind::Position: r = c.call(QStringLiteral("SetPosition"), {cmd.lat, cmd.lon, qlonglong(0)}); break;
    case Kind::End: return kOk;
    }
    return r ? kOk : kFailed;
}

std::optional<QVariantMap> readState(Client& c)
{
    const std::optional<QDBusMessage> r = c.call(QStringLiteral("State"));
    if (!r)
        return std::nullopt;
    if (r->arguments().isEmpty()) {
        err(QStringLiteral("the simulator sent no state"));
        return std::nullopt;
    }
    return qdbus_cast<QVariantMap>(r->arguments().constFirst());
}

int printState(Client& c, bool json)
{
    const std::optional<QVariantMap> s = readState(c);
    if (!s)
        return kFailed;
    const QStringList fares = (*s)[QStringLiteral("fares")].toStringList();
    if (json) {
        out(QString::fromUtf8(QJsonDocument(ConsoleState::fromVariantMap(*s).toJson()).toJson(QJsonDocument::Compact)));
        return kOk;
    }
    out(QStringLiteral("route: ") + (*s)[QStringLiteral("route")].toString());
    out(QStringLiteral("section: %1").arg((*s)[QStringLiteral("section")].toInt()));
    out(QStringLiteral("stop: %1/%2").arg((*s)[QStringLiteral("stop_number")].toInt())
            .arg((*s)[QStringLiteral("stop_count")].toInt()));
    out(QStringLiteral("stop name: ") + (*s)[QStringLiteral("stop_name")].toString());
    for (int i = 0; i < 6; ++i)
        out(QStringLiteral("fare %1: %2").arg(i + 1).arg(fares.value(i)));
    out(QStringLiteral("backlight: ") + (*s)[QStringLiteral("backlight")].toString());
    out(QStringLiteral("late night: ") + onOff((*s)[QStringLiteral("late_night")].toBool()));
    out(QStringLiteral("cleared: ") + onOff((*s)[QStringLiteral("cleared")].toBool()));
    out(QStringLiteral("busy: ") + onOff((*s)[QStringLiteral("busy")].toBool()));
    return kOk;
}

QString stopLine(int number, const QString& name, bool json)
{
    if (!json)
        return QStringLiteral("%1 %2").arg(number).arg(name);
    QJsonObject o;
    o[QStringLiteral("stop_number")] = number;
    o[QStringLiteral("stop_name")] = name;
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Listens for stops until `done` says so, the simulator ends or the timeout passes.
int listen(Client& c, const CtlArguments& a)
{
    StopListener listener;
    if (!c.bus().connect(c.service(), QLatin1String(RemoteConsole::kObjectPath),
                         QLatin1String(RemoteConsole::kInterface), QStringLiteral("StopChanged"), &listener,
                         SLOT(stopChanged(int, QString)))) {
        err(QStringLiteral("cannot listen to the simulator: %1").arg(c.bus().lastError().message()));
        return kFailed;
    }
    int exitCode = kFailed;
    QDBusServiceWatcher watcher(c.service(), c.bus(), QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, [&] {
        err(QStringLiteral("the simulator has ended"));
        exitCode = a.kind == CtlArguments::Kind::Watch ? kOk : kFailed;
        QCoreApplication::exit(exitCode);
    });
    const bool watch = a.kind == CtlArguments::Kind::Watch;
    listener.onStop = [&](int number, const QString& name) {
        if (watch) {
            out(stopLine(number, name, a.json));
        } else if (number == a.stop) {
            exitCode = kOk;
            QCoreApplication::exit(kOk);
        }
    };
    if (!watch) {
        // Already on the panel (the state is what the panel shows): nothing to wait for.
        const std::optional<QVariantMap> s = readState(c);
        if (!s)
            return kFailed;
        if ((*s)[QStringLiteral("stop_number")].toInt() == a.stop)
            return kOk;
        if (a.timeoutSeconds) {
            QTimer::singleShot(int(*a.timeoutSeconds * 1000), [&] {
                err(QStringLiteral("stop %1 was not reached within %2 s").arg(a.stop).arg(*a.timeoutSeconds));
                exitCode = kFailed;
                QCoreApplication::exit(kFailed);
            });
        }
    }
    QCoreApplication::exec();
    return exitCode;
}

// Qt's own diagnostics (the bus thread's notes as the program ends) are not
// fd-ctl's output: it reports everything it has to say itself.
void dropQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "fd-ctl: %s\n", qUtf8Printable(text));
}

} // namespace

int main(int argc, char* argv[])
{
    qInstallMessageHandler(dropQtMessages);
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (const auto code = ToolArguments::answerHelpOrVersion(QStringLiteral("fd-ctl"), args, kHelp))
        return *code;
    const CtlArguments::Parsed parsed = CtlArguments::parse(args);
    if (!parsed.arguments)
        return ToolArguments::usageError(QStringLiteral("fd-ctl"), parsed.error);
    const CtlArguments& a = *parsed.arguments;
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
    if (a.mqtt)
        return MqttCtl::run(a);
    // A connection of our own, closed before the program's end, so that no late
    // message of the bus thread meets a half torn-down program.
    const QString connectionName = QStringLiteral("fd-ctl");
    const int code = [&] {
        Client client(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName),
                      RemoteName::service(a.instance));
        if (!client.reachable())
            return int(kFailed);
        switch (a.kind) {
        case CtlArguments::Kind::Console:
            return runCommand(client, *a.command);
        case CtlArguments::Kind::State:
            return printState(client, a.json);
        case CtlArguments::Kind::WaitStop:
        case CtlArguments::Kind::Watch:
            return listen(client, a);
        default:
            return int(kUsage);
        }
    }();
    QDBusConnection::disconnectFromBus(connectionName);
    return code;
}
