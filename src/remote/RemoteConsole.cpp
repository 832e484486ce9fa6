/*
 * Puts the console on D-Bus as one object: incoming method calls become ConsoleCommands for the
 * queue, and changes in the console, the queue and the state watch go out as signals. The kMethods
 * table is shared by the receiving side (dispatch), the published XML (interfaceXml) and the
 * calling side (callFor), so the three stay in step. A call enters at handleMessage, moves to this
 * object's thread and is answered in dispatch, or in properties for the standard Properties
 * interface. Signals are dropped until a registerOn has succeeded. The registerOn that finds the
 * session bus itself also starts the timer by which watchBus registers again after the bus is
 * lost.
 */
#include "remote/RemoteConsole.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QThread>

#include <array>
#include <optional>

#include "console/ConsoleCommandQueue.h"
#include "console/ConsoleStateWatch.h"
#include "console/InputGate.h"
#include "console/frmCtl.h"
#include "remote/RemoteName.h"

namespace {

using Kind = ConsoleCommand::Kind;

constexpr QLatin1String kProperties("org.freedesktop.DBus.Properties");
constexpr QLatin1String kIntrospectable("org.freedesktop.DBus.Introspectable");
constexpr QLatin1String kPeer("org.freedesktop.DBus.Peer");

// Builds the command from the arguments (their types already checked): nothing, or
// what is wrong with a value.
using Build = std::optional<QString> (*)(const QVariantList& args, ConsoleCommand& c);

// The arguments a caller sends for the command (fd-ctl).
using Arguments = QVariantList (*)(const ConsoleCommand& c);

// One row of the command table. build turns received arguments into a command and arguments does
// the reverse, so both must follow the order and types of signature.
struct Method {
    const char* name;
    // Compared as a whole string with the message's signature, and split one character per
    // argument for the XML, so only basic types fit here.
    const char* signature;   // of the arguments in
    // Paired by position with the characters of signature: "lat,lon,time_ms" with "ddx" gives lat
    // d, lon d and time_ms x.
    const char* names;       // their names, comma-separated
    Kind kind;
    Build build;             // nullptr: no arguments
    Arguments arguments;     // nullptr: none
};

// Indexes args without a size check, as the other build functions do: dispatch has already
// compared the message's signature with the table's.
std::optional<QString> route(const QVariantList& args, ConsoleCommand& c)
{
    c.route = args[0].toString();
    c.section = args[1].toString();
    if (auto e = ConsoleCommand::routeError(c.route))
        return e;
    // The section may be empty but must still be sent, since the signature is "ss". Only a section
    // with text in it is checked.
    if (!c.section.isEmpty())
        return ConsoleCommand::sectionError(c.section);
    return std::nullopt;
}

QVariantList routeArguments(const ConsoleCommand& c)
{
    return {c.route, c.section};
}

QVariantList stopArgument(const ConsoleCommand& c)
{
    return {c.stop};
}

QVariantList onArgument(const ConsoleCommand& c)
{
    return {c.on};
}

// The command holds the mode as a number while the bus takes the word, so the word is cut from the
// text: "backlight on1" gives "on1".
QVariantList backlightArgument(const ConsoleCommand& c)
{
    // The word after "backlight" in the command's text.
    return {c.text().section(u' ', 1)};
}

// The number is stored before it is checked. That does no harm to the queue, because dispatch
// drops the command when an error comes back.
std::optional<QString> stop(const QVariantList& args, ConsoleCommand& c)
{
    c.stop = args[0].toInt();
    return ConsoleCommand::stopError(c.stop);
}

std::optional<QString> on(const QVariantList& args, ConsoleCommand& c)
{
    c.on = args[0].toBool();
    return std::nullopt;
}

std::optional<QString> backlight(const QVariantList& args, ConsoleCommand& c)
{
    const QString mode = args[0].toString();
    const std::optional<int> m = ConsoleCommand::backlightMode(mode);
    // An unknown word yields no mode at all, so c.backlight is left untouched and the caller is
    // told which words are accepted.
    if (!m)
        return QStringLiteral("the backlight mode must be off, on1 or on2, not %1").arg(ConsoleCommand::quoted(mode));
    c.backlight = *m;
    return std::nullopt;
}

// Only the coordinates are checked here; the time goes into the command as it came, 0 included.
std::optional<QString> position(const QVariantList& args, ConsoleCommand& c)
{
    c.lat = args[0].toDouble();
    c.lon = args[1].toDouble();
    c.timeMs = args[2].toLongLong();
    return ConsoleCommand::positionError(c.lat, c.lon);
}

QVariantList positionArguments(const ConsoleCommand& c)
{
    // The cast fixes the variant's type at 64 bits, which D-Bus sends as "x". A narrower integer
    // would make the signature differ from "ddx", and dispatch would turn the call down.
    return {c.lat, c.lon, qlonglong(c.timeMs)};
}

// A new row is enough to have a method dispatched, published and callable. The size must equal the
// number of rows: a spare entry would be filled with null pointers, and typesOf would read through
// a null signature. Each Kind stands in one row only, which callFor relies on when it takes the
// first match.
constexpr std::array<Method, 11> kMethods{{
    {"SetRoute", "ss", "route,section", Kind::Route, route, routeArguments},
    {"Next", "", "", Kind::Next, nullptr, nullptr},
    {"Back", "", "", Kind::Back, nullptr, nullptr},
    {"GoTo", "i", "stop", Kind::GoTo, stop, stopArgument},
    {"Clear", "b", "on", Kind::Clear, on, onArgument},
    {"Backlight", "s", "mode", Kind::Backlight, backlight, backlightArgument},
    {"LateNight", "b", "on", Kind::LateNight, on, onArgument},
    {"TapeNext", "", "", Kind::TapeNext, nullptr, nullptr},
    {"TapeBack", "", "", Kind::TapeBack, nullptr, nullptr},
    {"TapeStop", "", "", Kind::TapeStop, nullptr, nullptr},
    // A fix for stepping by position: degrees (WGS-84), the time it was taken in ms
    // since 1970 (UTC), 0 for now. Taken at once, not in line behind the commands.
    {"SetPosition", "ddx", "lat,lon,time_ms", Kind::Position, position, positionArguments},
}};

struct Property {
    const char* name;
    const char* type;
};

// Used for the introspection XML only. The values come from the map built in properties(const
// ConsoleState&), so a name or type changed here must be changed there too, or the XML will
// promise something Get does not deliver.
constexpr std::array<Property, 13> kPropertyList{{
    {"Route", "s"}, {"Section", "i"}, {"Stop", "i"}, {"StopCount", "i"}, {"StopName", "s"}, {"Fares", "as"},
    {"Busy", "b"}, {"LampTest", "b"}, {"Backlight", "s"}, {"LateNight", "b"}, {"Cleared", "b"},
    {"Pending", "i"}, {"PendingStop", "i"},
}};

QString argXml(const QString& name, const QString& type, const char* direction)
{
    return QStringLiteral("      <arg name=\"%1\" type=\"%2\" direction=\"%3\"/>\n")
        .arg(name, type, QLatin1String(direction));
}

// One D-Bus type per character of a signature of basic types.
QStringList typesOf(const char* signature)
{
    QStringList l;
    for (const char* p = signature; *p; ++p)
        l << QString(QLatin1Char(*p));
    return l;
}

// Builds the interface element from the two tables, with the methods that are not in kMethods and
// the signals written out by hand. Those handwritten parts must match what dispatch replies and
// what emitSignal is given.
QString interfaceXml()
{
    QString x = QStringLiteral("  <interface name=\"%1\">\n").arg(QLatin1String(RemoteConsole::kInterface));
    for (const Method& m : kMethods) {
        x += QStringLiteral("    <method name=\"%1\">\n").arg(QLatin1String(m.name));
        // Skipping empty parts matters for methods without arguments: splitting "" would otherwise
        // give one empty name and publish an argument that does not exist.
        const QStringList names = QString::fromLatin1(m.names).split(u',', Qt::SkipEmptyParts);
        const QStringList types = typesOf(m.signature);
        for (int i = 0; i < names.size(); ++i)
            x += argXml(names[i], types.value(i), "in");
        // Every method in the table answers with the same two numbers, the pair dispatch sends for
        // an accepted command.
        x += argXml(QStringLiteral("id"), QStringLiteral("u"), "out");
        x += argXml(QStringLiteral("place"), QStringLiteral("u"), "out");
        x += QStringLiteral("    </method>\n");
    }
    // Cancel and State have no row in kMethods because they submit no command; dispatch recognises
    // them by name.
    x += QStringLiteral("    <method name=\"Cancel\">\n") + argXml(QStringLiteral("dropped"), QStringLiteral("u"), "out")
       + QStringLiteral("    </method>\n");
    x += QStringLiteral("    <method name=\"State\">\n") + argXml(QStringLiteral("state"), QStringLiteral("a{sv}"), "out")
       + QStringLiteral("    </method>\n");
    x += QStringLiteral("    <signal name=\"StopChanged\">\n") + argXml(QStringLiteral("number"), QStringLiteral("i"), "out")
       + argXml(QStringLiteral("name"), QStringLiteral("s"), "out") + QStringLiteral("    </signal>\n");
    x += QStringLiteral("    <signal name=\"Busy\">\n") + argXml(QStringLiteral("busy"), QStringLiteral("b"), "out")
       + QStringLiteral("    </signal>\n");
    x += QStringLiteral("    <signal name=\"CommandDone\">\n") + argXml(QStringLiteral("id"), QStringLiteral("u"), "out")
       + argXml(QStringLiteral("ok"), QStringLiteral("b"), "out") + argXml(QStringLiteral("reason"), QStringLiteral("s"), "out")
       + argXml(QStringLiteral("time_ms"), QStringLiteral("x"), "out") + QStringLiteral("    </signal>\n");
    x += QStringLiteral("    <signal name=\"StateChanged\">\n") + argXml(QStringLiteral("state"), QStringLiteral("a{sv}"), "out")
       + QStringLiteral("    </signal>\n");
    for (const Property& p : kPropertyList)
        x += QStringLiteral("    <property name=\"%1\" type=\"%2\" access=\"read\"/>\n")
                 .arg(QLatin1String(p.name), QLatin1String(p.type));
    x += QStringLiteral("  </interface>\n");
    return x;
}

// Describes the standard interfaces. dispatch puts this after our own interface when it answers
// Introspect.
QString standardInterfacesXml()
{
    return QStringLiteral(
        "  <interface name=\"org.freedesktop.DBus.Properties\">\n"
        "    <method name=\"Get\">\n"
        "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"value\" type=\"v\" direction=\"out\"/>\n"
        "    </method>\n"
        "    <method name=\"GetAll\">\n"
        "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"values\" type=\"a{sv}\" direction=\"out\"/>\n"
        "    </method>\n"
        "    <method name=\"Set\">\n"
        "      <arg name=\"interface_name\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"property_name\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"value\" type=\"v\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <signal name=\"PropertiesChanged\">\n"
        "      <arg name=\"interface_name\" type=\"s\" direction=\"out\"/>\n"
        "      <arg name=\"changed_properties\" type=\"a{sv}\" direction=\"out\"/>\n"
        "      <arg name=\"invalidated_properties\" type=\"as\" direction=\"out\"/>\n"
        "    </signal>\n"
        "  </interface>\n"
        "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
        "    <method name=\"Introspect\">\n"
        "      <arg name=\"xml_data\" type=\"s\" direction=\"out\"/>\n"
        "    </method>\n"
        "  </interface>\n"
        "  <interface name=\"org.freedesktop.DBus.Peer\">\n"
        "    <method name=\"Ping\"/>\n"
        "    <method name=\"GetMachineId\">\n"
        "      <arg name=\"machine_uuid\" type=\"s\" direction=\"out\"/>\n"
        "    </method>\n"
        "  </interface>\n");
}

// Words a signature for error texts: "ss" becomes "(ss)" and an empty one "none", as in "Next
// takes none, not (s)".
QString signatureText(const QString& signature)
{
    return signature.isEmpty() ? QStringLiteral("none") : QStringLiteral("(%1)").arg(signature);
}

// A value as D-Bus carries it in a variant: uint for ids, string lists as "as".
QDBusVariant variant(const QVariant& v)
{
    return QDBusVariant(v);
}

} // namespace

// Connects the signals but does not touch the bus; whatever fires before registration is discarded
// in emitSignal.
RemoteConsole::RemoteConsole(frmCtl& console, ConsoleCommandQueue& queue, ConsoleStateWatch& watch, QObject* parent)
    : QDBusVirtualObject(parent), console_(console), queue_(queue), watch_(watch)
{
    connect(&console, &frmCtl::stopShown, this, [this](int number, const QString& name) {
        emitSignal("StopChanged", {number, name});
    });
    connect(&console.gate(), &InputGate::closedChanged, this, [this](bool busy) { emitSignal("Busy", {busy}); });
    connect(&queue, &ConsoleCommandQueue::commandDone, this, [this](quint32 id, bool ok, const QString& reason) {
        // What the command did is told first: a caller that hears it is done has seen its state.
        watch_.check();
        emitSignal("CommandDone", {id, ok, reason, queue_.now()});
    });
    connect(&watch, &ConsoleStateWatch::changed, this, &RemoteConsole::stateChanged);
    // The starting point for stateChanged, so that the first PropertiesChanged lists only what
    // differs from now and not all the properties.
    lastProperties_ = properties(watch.last());
    // Only sets the interval. The timer is started by registerOn(instance, error), once there is
    // an address to return to.
    busWatch_.setInterval(1000);
    connect(&busWatch_, &QTimer::timeout, this, &RemoteConsole::watchBus);
}

// Gives back the object path and the service name while the connection still works, then closes
// the connection watchBus opened, if there is one. A connection that came from outside or from
// sessionBus() has no name here and is left open.
RemoteConsole::~RemoteConsole()
{
    if (bus_.isConnected()) {
        bus_.unregisterObject(QLatin1String(kObjectPath));
        bus_.unregisterService(RemoteName::service(instance_));
    }
    if (!connectionName_.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName_);
}

// Registers on the session bus and, on success, begins watching it. error may be null; it is
// written only on failure.
bool RemoteConsole::registerOn(const QString& instance, QString* error)
{
    if (!RemoteName::sessionBusKnown()) {
        if (error)
            *error = QStringLiteral("no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
        return false;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!registerOn(bus, instance, error))
        return false;
    // Where to come back to when this bus ends and another starts in its place.
    address_ = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    // Without an address there is nowhere to reconnect to, so the watch stays off.
    if (!address_.isEmpty())
        busWatch_.start();
    return true;
}

// Registers on a given connection without starting the watch, which is why watchBus can use it as
// well. bus_ and instance_ change only after everything has succeeded, so a failed attempt leaves
// the earlier values in place for the next one.
bool RemoteConsole::registerOn(QDBusConnection bus, const QString& instance, QString* error)
{
    auto fail = [error](QString text) {
        if (error)
            *error = std::move(text);
        return false;
    };
    if (!RemoteName::isValidInstance(instance))
        return fail(QStringLiteral("%1 is not a valid instance name (letters, digits and _)")
                        .arg(ConsoleCommand::quoted(instance)));
    if (!bus.isConnected())
        return fail(QStringLiteral("no D-Bus session bus (%1)").arg(bus.lastError().message()));
    const QString service = RemoteName::service(instance);
    // The object goes up before the name is claimed, so a caller that sees the name appear already
    // finds the object behind it.
    if (!bus.registerVirtualObject(QLatin1String(kObjectPath), this))
        return fail(QStringLiteral("cannot register %1 on the session bus").arg(QLatin1String(kObjectPath)));
    // Not queued behind another owner: a second simulator must hear that the name is taken.
    const auto reply = bus.interface()->registerService(service, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    // Two different failures end here: the request itself failed (reply not valid), or the bus
    // answered that the name was not granted. Both must take the object down again, and the text
    // tells them apart.
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(QLatin1String(kObjectPath));
        return fail(reply.isValid() ? QStringLiteral("%1 is already taken on the session bus (another simulator? "
                                                     "start this one with --instance NAME)").arg(service)
                                    : reply.error().message());
    }
    bus_ = bus;
    instance_ = instance;
    return true;
}

// Runs on each tick of busWatch_ and does nothing while the bus is up. After a loss it makes one
// attempt per tick, and the timer keeps running afterwards to catch the next loss.
void RemoteConsole::watchBus()
{
    if (bus_.isConnected())
        return;
    // The bus has gone: try the same address until a bus answers there again.
    if (!connectionName_.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName_);
    // A new name for each attempt (-1, then -2 and so on), because connectToBus hands back the
    // existing connection when a name is already in use.
    connectionName_ = QStringLiteral("fd630-remote-%1").arg(++reconnections_);
    QDBusConnection bus = QDBusConnection::connectToBus(address_, connectionName_);
    QString why;
    // The reason in why is not reported. bus_ stays disconnected after a failure, so the next tick
    // simply tries again, for instance when the name is still held by someone else.
    if (!bus.isConnected() || !registerOn(bus, instance_, &why)) {
        QDBusConnection::disconnectFromBus(connectionName_);
        connectionName_.clear();
    }
}

// The map behind Get, GetAll and PropertiesChanged. The type of each value decides the D-Bus type
// that is sent, and the keys must match kPropertyList.
QVariantMap RemoteConsole::properties(const ConsoleState& s)
{
    // Copied into a QStringList because that is the type QtDBus sends as "as".
    QStringList fares;
    for (const QString& f : s.fares)
        fares << f;
    return {
        {QStringLiteral("Route"), s.route},
        {QStringLiteral("Section"), s.section},
        {QStringLiteral("Stop"), s.stopNumber},
        {QStringLiteral("StopCount"), s.stopCount},
        {QStringLiteral("StopName"), s.stopName},
        {QStringLiteral("Fares"), fares},
        {QStringLiteral("Busy"), s.busy},
        {QStringLiteral("LampTest"), s.lampTest},
        {QStringLiteral("Backlight"), s.backlight},
        {QStringLiteral("LateNight"), s.lateNight},
        {QStringLiteral("Cleared"), s.cleared},
        {QStringLiteral("Pending"), s.pending},
        {QStringLiteral("PendingStop"), s.pendingStop},
    };
}

// Builds the call a client sends for a command, without sending it. The values are not checked
// here but by the build function on the receiving side. A kind with no row gives nothing.
std::optional<QDBusMessage> RemoteConsole::callFor(const QString& service, const ConsoleCommand& command)
{
    for (const Method& m : kMethods) {
        if (m.kind != command.kind)
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(service, QLatin1String(kObjectPath),
                                                           QLatin1String(kInterface), QLatin1String(m.name));
        if (m.arguments)
            call.setArguments(m.arguments(command));
        return call;
    }
    return std::nullopt;
}

// Returns the bare interface element, with no node around it. Introspect calls that reach
// handleMessage get the full document from dispatch.
QString RemoteConsole::introspect(const QString&) const
{
    return interfaceXml();
}

// Returning true tells QtDBus that the message is taken, before any answer has gone out. From then
// on the reply is owed by this object, so every path through dispatch and properties must send one
// or the caller waits for its timeout.
bool RemoteConsole::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.path() != QLatin1String(kObjectPath))
        return false;
    // The console lives on the GUI thread; its answers go out from there.
    QMetaObject::invokeMethod(this, [this, message, connection] { dispatch(message, connection); },
                              QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
    return true;
}

// Sorts a message by interface first and by member second, and sends exactly one reply or error
// for it.
void RemoteConsole::dispatch(const QDBusMessage& message, QDBusConnection connection)
{
    const QString interface = message.interface();
    const QString member = message.member();
    const QString signature = message.signature();
    auto invalid = [&](const QString& text) {
        connection.send(message.createErrorReply(QDBusError::InvalidArgs, text));
    };
    // Sends the error itself when the signature differs, so callers only have to return. This
    // exact comparison is what allows the build functions to index their arguments.
    auto expect = [&](const char* wanted) {
        if (signature == QLatin1String(wanted))
            return true;
        invalid(QStringLiteral("%1 takes %2, not %3")
                    .arg(member, signatureText(QLatin1String(wanted)), signatureText(signature)));
        return false;
    };
    if (interface == kProperties) {
        properties(message, connection);
        return;
    }
    if (interface == kIntrospectable && member == QLatin1String("Introspect")) {
        if (expect(""))
            connection.send(message.createReply(
                QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
                               "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n")
                + interfaceXml() + standardInterfacesXml() + QStringLiteral("</node>\n")));
        return;
    }
    // D-Bus allows a call to leave out the interface; such a call is looked up among our own
    // methods below.
    if (!interface.isEmpty() && interface != QLatin1String(kInterface)) {
        connection.send(message.createErrorReply(
            QDBusError::UnknownInterface,
            QStringLiteral("%1 has no interface %2").arg(QLatin1String(kObjectPath), ConsoleCommand::quoted(interface))));
        return;
    }
    if (member == QLatin1String("State")) {
        // Wrapping the map in a QVariant makes it one reply argument of type a{sv}.
        if (expect(""))
            connection.send(message.createReply(QVariant(queue_.state().toVariantMap())));
        return;
    }
    if (member == QLatin1String("Cancel")) {
        // The count is cast to quint32 so that it goes out as "u", the type published for dropped.
        if (expect(""))
            connection.send(message.createReply(QVariant(quint32(queue_.cancel()))));
        return;
    }
    for (const Method& m : kMethods) {
        if (member != QLatin1String(m.name))
            continue;
        if (!expect(m.signature))
            return;
        ConsoleCommand c;
        c.kind = m.kind;
        // A bad value is answered with InvalidArgs before submit, so it never reaches the queue.
        if (m.build)
            if (const std::optional<QString> e = m.build(message.arguments(), c))
                return invalid(*e);
        const ConsoleCommandQueue::Submitted s = queue_.submit(c);
        // A busy console and a refused command get different error names, so a caller can tell
        // them apart without reading the text. An accepted command returns its id, to be matched
        // with a later CommandDone, and its place.
        if (!s.accepted)
            connection.send(message.createErrorReply(QLatin1String(s.busy ? kBusyError : kRefusedError), s.reason));
        else
            connection.send(message.createReply(QVariantList{s.id, quint32(s.place)}));
        return;
    }
    connection.send(message.createErrorReply(
        QDBusError::UnknownMethod, QStringLiteral("%1 has no method %2").arg(QLatin1String(kInterface),
                                                                             ConsoleCommand::quoted(member))));
}

// Answers the standard Properties interface. Values are read from the queue's current state, not
// from lastProperties_, which only serves to find differences.
void RemoteConsole::properties(const QDBusMessage& message, QDBusConnection& connection)
{
    const QString member = message.member();
    const QVariantList args = message.arguments();
    const QString signature = message.signature();
    auto error = [&](QDBusError::ErrorType type, const QString& text) {
        connection.send(message.createErrorReply(type, text));
    };
    const QString ours = QLatin1String(kInterface);
    // value() gives an empty result when the argument is missing, so this can be read before the
    // signature has been checked.
    const QString interface = args.value(0).toString();
    // An empty interface name asks for every interface's properties: ours are the only ones.
    const bool known = interface.isEmpty() || interface == ours;
    if (member == QLatin1String("GetAll")) {
        if (signature != QLatin1String("s"))
            return error(QDBusError::InvalidArgs, QStringLiteral("GetAll takes (s), not %1").arg(signatureText(signature)));
        QVariantMap all;
        if (known)
            all = properties(queue_.state());
        else if (interface != kProperties && interface != kIntrospectable && interface != kPeer)
            return error(QDBusError::UnknownInterface,
                         QStringLiteral("%1 has no interface %2").arg(QLatin1String(kObjectPath),
                                                                       ConsoleCommand::quoted(interface)));
        connection.send(message.createReply(QVariant(all)));
        return;
    }
    // Get and Set share their checks: signature first, then the property's name. A Set with an
    // unknown name therefore gets UnknownProperty, and one with a known name always gets
    // PropertyReadOnly; its value is never looked at.
    if (member == QLatin1String("Get") || member == QLatin1String("Set")) {
        const bool get = member == QLatin1String("Get");
        if (signature != QLatin1String(get ? "ss" : "ssv"))
            return error(QDBusError::InvalidArgs, QStringLiteral("%1 takes %2, not %3")
                                                      .arg(member, QLatin1String(get ? "(ss)" : "(ssv)"),
                                                           signatureText(signature)));
        const QVariantMap all = properties(queue_.state());
        const QString name = args.value(1).toString();
        if (!known || !all.contains(name))
            return error(QDBusError::UnknownProperty,
                         QStringLiteral("%1 has no property %2").arg(ours, ConsoleCommand::quoted(name)));
        if (!get)
            return error(QDBusError::PropertyReadOnly,
                         QStringLiteral("%1 is read-only: the console's buttons change it").arg(name));
        // Get must return type "v". The QDBusVariant wrapper does that; the plain value would go
        // out as its own type, such as "s" for Route.
        connection.send(message.createReply(QVariant::fromValue(variant(all.value(name)))));
        return;
    }
    error(QDBusError::UnknownMethod,
          QStringLiteral("%1 has no method %2").arg(kProperties, ConsoleCommand::quoted(member)));
}

// Sends the whole state as StateChanged, then only the differences as the standard
// PropertiesChanged. If just Stop goes from 4 to 5, the second signal carries Stop = 5 alone.
void RemoteConsole::stateChanged(const ConsoleState& state)
{
    emitSignal("StateChanged", {state.toVariantMap()});
    const QVariantMap now = properties(state);
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (lastProperties_.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    // Stored before the connection is checked, so it follows the state even while the bus is away.
    // Changes from that time are not sent afterwards; a client reads them with GetAll or State.
    lastProperties_ = now;
    if (changed.isEmpty() || !bus_.isConnected())
        return;
    QDBusMessage m = QDBusMessage::createSignal(QLatin1String(kObjectPath), kProperties,
                                                QStringLiteral("PropertiesChanged"));
    // The last argument lists properties whose new value is not included. It is empty because the
    // changed values are always sent along.
    m << QString(QLatin1String(kInterface)) << changed << QStringList();
    bus_.send(m);
}

// Sends a signal of our own interface, or drops it when there is no bus; nothing is kept for
// later. The order and types of arguments must match the signal's entry in interfaceXml, for
// example an int and a string for StopChanged.
void RemoteConsole::emitSignal(const char* name, const QVariantList& arguments)
{
    if (!bus_.isConnected())
        return;
    QDBusMessage m = QDBusMessage::createSignal(QLatin1String(kObjectPath), QLatin1String(kInterface),
                                                QLatin1String(name));
    m.setArguments(arguments);
    bus_.send(m);
}
