// The console on a private session bus: the interface as introspected, the
// methods with the console's rules, the signals, and fd-ctl talking to it.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "SpinUntil.h"

#include "TestSimulator.h"
#include "console/ConsoleCommandQueue.h"
#include "console/ConsoleStateWatch.h"
#include "console/InputGate.h"
#include "console/frmCtl.h"
#include "core/Hy3File.h"
#include "remote/RemoteConsole.h"
#include "remote/RemoteName.h"
#include "settings/SettingsStore.h"

namespace {

constexpr int kBoundMs = 30000;   // a bound, not a wait: generous for a loaded machine

// A bus of the test's own, ended with the test.
class PrivateBus {
public:
    // Starts the daemon and reads its address. On any failure the address stays empty, which the
    // fixture takes as the reason to skip.
    PrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        // --nofork keeps the daemon as this object's direct child, so the destructor can end it;
        // --print-address makes it write its address as a line on standard output.
        process_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!process_.waitForStarted(kBoundMs))
            return;
        QElapsedTimer t;
        t.start();
        // Waits for a whole line, so that half an address is not read. If the time runs out,
        // readLine finds nothing and the address is empty.
        while (!process_.canReadLine() && t.elapsed() < kBoundMs)
            process_.waitForReadyRead(100);
        address_ = QString::fromUtf8(process_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        // Killed and then waited for, as a QProcess must not be destroyed while its program is
        // running.
        process_.kill();
        process_.waitForFinished(kBoundMs);
    }
    const QString& address() const { return address_; }

private:
    QProcess process_;
    QString address_;
};

struct CtlRun {
    // Stays -1 when the program didn't start, hung or crashed, so it can't be mistaken for a
    // status of its own.
    int exit = -1;
    QString out;
    QString err;
};

// The simulator's side and the caller's side are two bus connections in the same process and
// thread. Whatever waits for an answer must therefore keep the event loop turning, or the answer
// is never produced; call, ctl and the tests do this with spinUntil.
class RemoteConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running; TearDown still runs, with the
        // pointers empty.
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is not available";
        ASSERT_TRUE(dir.isValid());
        // With the fake timer the lamp test lasts until a test calls fireAll, so a test decides
        // how long the route setting stays in progress.
        sim = startTestSimulator(dir.path(), &timer);
        // The folder in which the simulator looks for route data, here the one that gets 123.hy3.
        sim->settings().Text2[0] = dir.path();
        std::vector<StopRecord> stops(3);
        for (int i = 0; i < 3; ++i) {
            stops[std::size_t(i)].Chimei = QStringLiteral("停留所%1").arg(i + 1);
            // The first fare is 200, 210 and 220 at stops 1 to 3; the fd-ctl test expects the 210
            // of stop 2.
            stops[std::size_t(i)].Data[1] = std::int16_t(200 + 10 * i);
        }
        QFile f(dir.filePath(QStringLiteral("123.hy3")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(Hy3File::write(f, stops));

        server = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), name(u"sim")));
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), name(u"client")));
        ASSERT_TRUE(server->isConnected());
        ASSERT_TRUE(client->isConnected());
        // Built in the order of their dependencies: the watch needs the queue, and the remote
        // console needs both.
        queue = std::make_unique<ConsoleCommandQueue>(sim->console());
        watch = std::make_unique<ConsoleStateWatch>(sim->console(), *queue);
        remote = std::make_unique<RemoteConsole>(sim->console(), *queue, *watch);
        QString why;
        // The instance "test" becomes the last part of the bus name, jp.fd630.Simulator.test,
        // which call and listen use.
        ASSERT_TRUE(remote->registerOn(*server, QStringLiteral("test"), &why)) << why.toStdString();
    }

    void TearDown() override
    {
        // The remote console goes first, while the connection it is registered on still exists.
        remote.reset();
        for (const char16_t* n : {u"sim", u"client"})
            QDBusConnection::disconnectFromBus(name(n));
    }

    // Makes connection names that differ from test to test. Qt keeps connections by name for the
    // whole process, and connectToBus with a name in use would hand back the old connection to an
    // earlier test's bus.
    QString name(const char16_t* role) const
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return QStringLiteral("%1-%2").arg(QString::fromUtf8(info->name()), QString::fromUtf16(role));
    }

    QDBusMessage call(const QString& method, const QVariantList& args = {},
                      const QString& interface = QStringLiteral("jp.fd630.Console1"))
    {
        QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("jp.fd630.Simulator.test"),
                                                        QStringLiteral("/Console"), interface, method);
        m.setArguments(args);
        // Sent asynchronously: a blocking call would stop the very event loop that has to answer
        // it. If the bound is reached, the empty message returned has the type InvalidMessage, so
        // checks for a reply or an error name fail.
        pending = std::make_unique<QDBusPendingCall>(client->asyncCall(m));
        return spinUntil([this] { return pending->isFinished(); }) ? pending->reply() : QDBusMessage();
    }

    QVariantMap state()
    {
        const QDBusMessage r = call(QStringLiteral("State"));
        EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage);
        // The map arrives as a packed D-Bus argument, which qdbus_cast unpacks; an error reply
        // without arguments gives an empty map.
        return r.arguments().isEmpty() ? QVariantMap() : qdbus_cast<QVariantMap>(r.arguments().constFirst());
    }

    // fd-ctl on the private bus, while this process answers it.
    CtlRun ctl(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the child at the private bus, so that it can't reach a simulator in the user's
        // own session.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(FD_BINARY_DIR "/tools/fd-ctl"), args);
        CtlRun r;
        if (!p.waitForStarted(kBoundMs))
            return r;
        // Not waitForFinished, which would block: fd-ctl is waiting for answers that this
        // process's event loop has to give.
        if (!spinUntil([&] { return p.state() == QProcess::NotRunning; })) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Members are destroyed in reverse order, so the daemon, declared first, outlives the
    // connections to it.
    PrivateBus bus;
    QTemporaryDir dir;
    // Declared before sim, which is given a pointer to it, so the timer is still there while the
    // simulator is being destroyed.
    FakeSequenceTimer timer;
    std::unique_ptr<Simulator> sim;
    std::unique_ptr<QDBusConnection> server;
    std::unique_ptr<QDBusConnection> client;
    std::unique_ptr<ConsoleCommandQueue> queue;
    std::unique_ptr<ConsoleStateWatch> watch;
    std::unique_ptr<RemoteConsole> remote;
    std::unique_ptr<QDBusPendingCall> pending;
};

// Records the received signals in order of arrival, one list a signal, so that tests can wait for
// a count and then compare the entries.
class SignalLog : public QObject {
    Q_OBJECT
public:
    std::vector<std::pair<int, QString>> stops;
    std::vector<bool> busy;
    // Command ID, success and reason. The time, the signal's fourth argument, is left out because
    // it varies from run to run.
    std::vector<std::tuple<uint, bool, QString>> done;
    std::vector<QVariantMap> states;
    std::vector<QVariantMap> properties;
public Q_SLOTS:
    void stopChanged(int n, const QString& name) { stops.emplace_back(n, name); }
    void busyChanged(bool b) { busy.push_back(b); }
    void commandDone(uint id, bool ok, const QString& reason, qlonglong) { done.emplace_back(id, ok, reason); }
    void stateChanged(const QVariantMap& s) { states.push_back(s); }
    void propertiesChanged(const QString&, const QVariantMap& changed, const QStringList&)
    {
        // Keeps the map of new values; the interface name and the list of invalidated properties
        // are ignored.
        properties.push_back(changed);
    }
};

// Subscribes log to the console's signals. The slots are given as text, so their argument types
// must match the D-Bus signatures: uint for u, qlonglong for x, QVariantMap for a{sv}. A failed
// ASSERT leaves this helper and not the calling test.
void listen(QDBusConnection& bus, SignalLog& log)
{
    const QString service = QStringLiteral("jp.fd630.Simulator.test");
    const QString path = QStringLiteral("/Console");
    const QString iface = QStringLiteral("jp.fd630.Console1");
    ASSERT_TRUE(bus.connect(service, path, iface, QStringLiteral("StopChanged"), &log, SLOT(stopChanged(int, QString))));
    ASSERT_TRUE(bus.connect(service, path, iface, QStringLiteral("Busy"), &log, SLOT(busyChanged(bool))));
    ASSERT_TRUE(bus.connect(service, path, iface, QStringLiteral("CommandDone"), &log,
                            SLOT(commandDone(uint, bool, QString, qlonglong))));
    ASSERT_TRUE(bus.connect(service, path, iface, QStringLiteral("StateChanged"), &log,
                            SLOT(stateChanged(QVariantMap))));
    ASSERT_TRUE(bus.connect(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("PropertiesChanged"), &log,
                            SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
}

uint idOf(const QDBusMessage& reply)
{
    // An error reply without arguments gives an invalid QVariant here and so the ID 0.
    return reply.arguments().value(0).toUInt();
}

} // namespace

TEST_F(RemoteConsoleTest, IntrospectionShowsTheInterfaceWithNamedArguments)
{
    const QString xml = call(QStringLiteral("Introspect"), {}, QStringLiteral("org.freedesktop.DBus.Introspectable"))
                            .arguments().value(0).toString();
    // The raw strings contain line breaks and indentation, so an entry matches when the arguments
    // follow directly in this order, with these names, types and directions.
    for (const char* part : {
             R"(<interface name="jp.fd630.Console1">)",
             R"(<method name="SetRoute">
      <arg name="route" type="s" direction="in"/>
      <arg name="section" type="s" direction="in"/>
      <arg name="id" type="u" direction="out"/>
      <arg name="place" type="u" direction="out"/>)",
             R"(<method name="GoTo">
      <arg name="stop" type="i" direction="in"/>)",
             R"(<method name="Clear">
      <arg name="on" type="b" direction="in"/>)",
             R"(<method name="Backlight">
      <arg name="mode" type="s" direction="in"/>)",
             R"(<method name="LateNight">)", R"(<method name="Next">)", R"(<method name="Back">)",
             R"(<method name="TapeNext">)", R"(<method name="TapeBack">)", R"(<method name="TapeStop">)",
             R"(<method name="Cancel">
      <arg name="dropped" type="u" direction="out"/>)",
             R"(<method name="State">
      <arg name="state" type="a{sv}" direction="out"/>)",
             R"(<signal name="StopChanged">
      <arg name="number" type="i" direction="out"/>
      <arg name="name" type="s" direction="out"/>)",
             R"(<signal name="Busy">
      <arg name="busy" type="b" direction="out"/>)",
             R"(<signal name="CommandDone">
      <arg name="id" type="u" direction="out"/>
      <arg name="ok" type="b" direction="out"/>
      <arg name="reason" type="s" direction="out"/>
      <arg name="time_ms" type="x" direction="out"/>)",
             R"(<signal name="StateChanged">
      <arg name="state" type="a{sv}" direction="out"/>)",
             R"(<property name="Stop" type="i" access="read"/>)",
             R"(<property name="Pending" type="i" access="read"/>)",
             R"(<interface name="org.freedesktop.DBus.Properties">)"})
        EXPECT_TRUE(xml.contains(QString::fromUtf8(part))) << part << "\n" << xml.toStdString();
}

TEST_F(RemoteConsoleTest, CommandsAnswerAtOnceAndTheirOutcomesFollow)
{
    SignalLog log;
    // Before the first command, since a signal sent while nobody is subscribed is lost.
    listen(*client, log);

    // Section 2 of the route begins at stop 2, as the first recorded stop below shows.
    const QDBusMessage route = call(QStringLiteral("SetRoute"), {QStringLiteral("123"), QStringLiteral("2")});
    ASSERT_EQ(route.type(), QDBusMessage::ReplyMessage) << route.errorMessage().toStdString();
    EXPECT_EQ(route.signature(), QStringLiteral("uu"));
    // The second value is the number of commands ahead; the first is the ID that CommandDone
    // repeats.
    EXPECT_EQ(route.arguments().value(1).toUInt(), 0u);
    EXPECT_TRUE(state()[QStringLiteral("lamp_test")].toBool());
    // Behind our own route setting a command waits its turn.
    const QDBusMessage next = call(QStringLiteral("Next"));
    ASSERT_EQ(next.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(next.arguments().value(1).toUInt(), 1u);
    // The route setting in progress counts as well as the waiting Next.
    EXPECT_EQ(state()[QStringLiteral("pending")].toInt(), 2);

    // Ends the lamp test, which completes the route setting and lets the waiting Next run.
    timer.fireAll();
    ASSERT_TRUE(spinUntil([&] { return log.done.size() >= 2; }));
    EXPECT_EQ(log.done[0], std::make_tuple(idOf(route), true, QString()));
    EXPECT_EQ(log.done[1], std::make_tuple(idOf(next), true, QString()));
    QVariantMap s = state();
    EXPECT_EQ(s[QStringLiteral("route")].toString(), QStringLiteral("123"));
    // Stop 2 from the section, plus one for the Next that had waited.
    EXPECT_EQ(s[QStringLiteral("stop_number")].toInt(), 3);
    EXPECT_EQ(s[QStringLiteral("stop_count")].toInt(), 3);
    EXPECT_EQ(s[QStringLiteral("stop_name")].toString(), QStringLiteral("停留所3"));
    EXPECT_EQ(s[QStringLiteral("fares")].toStringList().size(), 6);

    for (const char* m : {"Back", "Backlight", "LateNight", "Clear"}) {
        // Picks arguments of the right type: a mode for Backlight, nothing for Back, and true for
        // LateNight and Clear.
        const QVariantList args = QByteArray(m) == "Backlight" ? QVariantList{QStringLiteral("on1")}
                                : QByteArray(m) == "Back"      ? QVariantList{}
                                                               : QVariantList{true};
        EXPECT_EQ(call(QString::fromLatin1(m), args).type(), QDBusMessage::ReplyMessage) << m;
    }
    // Two outcomes from before and four from the loop.
    ASSERT_TRUE(spinUntil([&] { return log.done.size() >= 6; }));
    // Cleared, with nothing ahead: the jump is refused at once, in the console's words.
    const QDBusMessage jump = call(QStringLiteral("GoTo"), {1});
    EXPECT_EQ(jump.errorName(), QLatin1String(RemoteConsole::kRefusedError));
    EXPECT_EQ(jump.errorMessage(), QStringLiteral("表示消去中は「データ送り」を押せません"));
    s = state();
    // Back moved from 3 to 2, and the refused jump changed nothing.
    EXPECT_EQ(s[QStringLiteral("stop_number")].toInt(), 2);
    EXPECT_EQ(s[QStringLiteral("backlight")].toString(), QStringLiteral("on1"));
    EXPECT_TRUE(s[QStringLiteral("late_night")].toBool());
    EXPECT_TRUE(s[QStringLiteral("cleared")].toBool());

    // Signals may arrive later than the replies, so they are waited for before the lists are read:
    // stops 2, 3 and 2 again, and busy on, then off.
    ASSERT_TRUE(spinUntil([&] { return log.stops.size() >= 3 && log.busy.size() >= 2 && !log.states.empty(); }));
    EXPECT_EQ(log.stops[0], std::make_pair(2, QStringLiteral("停留所2")));
    EXPECT_EQ(log.stops[1], std::make_pair(3, QStringLiteral("停留所3")));
    EXPECT_EQ(log.busy[0], true);
    EXPECT_EQ(log.busy[1], false);
    EXPECT_TRUE(log.states.back().contains(QStringLiteral("time_ms")));
    EXPECT_TRUE(log.states.back()[QStringLiteral("cleared")].toBool());
}

TEST_F(RemoteConsoleTest, TheStateIsAlsoReadOnlyProperties)
{
    SignalLog log;
    listen(*client, log);
    const QString props = QStringLiteral("org.freedesktop.DBus.Properties");
    // With an empty section the route starts at section 1, stop 1, as the properties read below
    // confirm.
    call(QStringLiteral("SetRoute"), {QStringLiteral("123"), QString()});
    timer.fireAll();
    ASSERT_TRUE(spinUntil([&] { return !log.done.empty(); }));

    const QDBusMessage all = call(QStringLiteral("GetAll"), {QStringLiteral("jp.fd630.Console1")}, props);
    ASSERT_EQ(all.type(), QDBusMessage::ReplyMessage) << all.errorMessage().toStdString();
    const QVariantMap m = qdbus_cast<QVariantMap>(all.arguments().value(0));
    EXPECT_EQ(m.value(QStringLiteral("Route")).toString(), QStringLiteral("123"));
    EXPECT_EQ(m.value(QStringLiteral("Section")).toInt(), 1);
    EXPECT_EQ(m.value(QStringLiteral("Stop")).toInt(), 1);
    EXPECT_EQ(m.value(QStringLiteral("StopName")).toString(), QStringLiteral("停留所1"));
    for (const char* name : {"Busy", "Backlight", "LateNight", "Cleared", "Pending"})
        EXPECT_TRUE(m.contains(QLatin1String(name))) << name;

    const QDBusMessage one = call(QStringLiteral("Get"), {QStringLiteral("jp.fd630.Console1"), QStringLiteral("Stop")}, props);
    // Get wraps its answer in a variant, so it has to be taken out of the QDBusVariant before it
    // is converted.
    EXPECT_EQ(qdbus_cast<QDBusVariant>(one.arguments().value(0)).variant().toInt(), 1);
    const QDBusMessage set = call(QStringLiteral("Set"),
                                  {QStringLiteral("jp.fd630.Console1"), QStringLiteral("Stop"),
                                   QVariant::fromValue(QDBusVariant(2))}, props);
    EXPECT_EQ(set.errorName(), QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"));
    EXPECT_EQ(call(QStringLiteral("Get"), {QStringLiteral("jp.fd630.Console1"), QStringLiteral("Speed")}, props)
                  .errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"));

    // Drops the notifications of the route setting, so that what is found below comes from the
    // Next.
    log.properties.clear();
    call(QStringLiteral("Next"));
    QVariantMap changed;
    // Looks through what has arrived in each round, as the change to stop 2 need not be in the
    // first notification.
    ASSERT_TRUE(spinUntil([&] {
        for (const QVariantMap& p : log.properties)
            if (p.value(QStringLiteral("Stop")).toInt() == 2)
                changed = p;
        return !changed.isEmpty();
    }));
    EXPECT_EQ(changed.value(QStringLiteral("StopName")).toString(), QStringLiteral("停留所2"));
    EXPECT_FALSE(changed.contains(QStringLiteral("Route")));   // only what changed
}

TEST_F(RemoteConsoleTest, RefusalsAndBadArgumentsAreErrors)
{
    const QString invalid = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    // A very long argument: the error must quote its first 80 characters and give the length, and
    // not send all 100,000 back.
    const QString flood(100'000, u'7');
    // No row sets a route successfully, which the refusal of Next depends on. Route 1 has no data
    // either, yet its row expects the complaint about the section, so arguments are checked before
    // the console is asked.
    struct Row { const char* method; QVariantList args; QString error; QString message; } rows[] = {
        {"SetRoute", {QStringLiteral("9"), QString()}, QLatin1String(RemoteConsole::kRefusedError),
         QStringLiteral("指定した系統のデータがありません...")},
        {"Next", {}, QLatin1String(RemoteConsole::kRefusedError), QStringLiteral("系統が設定されていません")},
        {"SetRoute", {QStringLiteral("12345x"), QString()}, invalid,
         QStringLiteral("the route number must be 1 to 5 digits, not '12345x'")},
        {"SetRoute", {QStringLiteral("1"), QStringLiteral("1000")}, invalid,
         QStringLiteral("the section must be 1 to 3 digits, not '1000'")},
        {"SetRoute", {flood, QString()}, invalid,
         QStringLiteral("the route number must be 1 to 5 digits, not '%1…' (100000 characters)").arg(QString(80, u'7'))},
        {"Backlight", {QStringLiteral("on3")}, invalid, QStringLiteral("the backlight mode must be off, on1 or on2, not 'on3'")},
        {"GoTo", {0}, invalid, QStringLiteral("the stop must be a number 1 to 301, not 0")},
        // Wrong types are the caller's fault, not a method we lack.
        {"Next", {5}, invalid, QStringLiteral("Next takes none, not (i)")},
        {"SetRoute", {123}, invalid, QStringLiteral("SetRoute takes (ss), not (i)")},
        {"GoTo", {QStringLiteral("5")}, invalid, QStringLiteral("GoTo takes (i), not (s)")},
        {"Clear", {1}, invalid, QStringLiteral("Clear takes (b), not (i)")},
        {"Jump", {}, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
         QStringLiteral("jp.fd630.Console1 has no method 'Jump'")},
    };
    for (const Row& r : rows) {
        const QDBusMessage reply = call(QString::fromLatin1(r.method), r.args);
        EXPECT_EQ(reply.errorName(), r.error) << r.method;
        EXPECT_EQ(reply.errorMessage(), r.message) << r.method;
    }
}

TEST_F(RemoteConsoleTest, TheLineIsBoundedAndCancelledOverTheBus)
{
    SignalLog log;
    listen(*client, log);
    call(QStringLiteral("SetRoute"), {QStringLiteral("123"), QString()});
    // Held by the lamp test: everything sent now waits.
    std::vector<uint> ids;
    // Starts at 1 because the route setting takes the first place: kLimit - 1 commands fill the
    // line, and one more is refused as busy.
    for (int i = 1; i < ConsoleCommandQueue::kLimit; ++i)
        ids.push_back(idOf(call(QStringLiteral("Next"))));
    const QDBusMessage full = call(QStringLiteral("Next"));
    EXPECT_EQ(full.errorName(), QLatin1String(RemoteConsole::kBusyError));
    EXPECT_TRUE(full.errorMessage().startsWith(QStringLiteral("busy"))) << full.errorMessage().toStdString();
    const QDBusMessage cancelled = call(QStringLiteral("Cancel"));
    // Cancel drops the waiting commands and leaves the route setting, which has already begun.
    EXPECT_EQ(cancelled.arguments().value(0).toUInt(), uint(ConsoleCommandQueue::kLimit - 1));
    ASSERT_TRUE(spinUntil([&] { return log.done.size() >= ids.size(); }));
    // The cancelled commands are reported in the order they were sent, as failed and with the
    // common reason.
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(log.done[i], std::make_tuple(ids[i], false, ConsoleCommandQueue::cancelledReason()));
    // The route setting still completes. Stop 1 shows that none of the cancelled Nexts ran.
    timer.fireAll();
    EXPECT_TRUE(spinUntil([&] { return state()[QStringLiteral("stop_number")].toInt() == 1; }));
    EXPECT_EQ(state()[QStringLiteral("pending")].toInt(), 0);
}

TEST_F(RemoteConsoleTest, ASecondSimulatorOnTheSameNameIsTold)
{
    RemoteConsole second(sim->console(), *queue, *watch);
    // A bus name belongs to a connection, so a competitor for it needs a connection of its own.
    QDBusConnection other = QDBusConnection::connectToBus(bus.address(), name(u"second"));
    QString why;
    EXPECT_FALSE(second.registerOn(other, QStringLiteral("test"), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("jp.fd630.Simulator.test is already taken"))) << why.toStdString();
    // "1st" can't be part of a bus name, as an element of one may not begin with a digit.
    EXPECT_FALSE(second.registerOn(other, QStringLiteral("1st"), &why));
    QDBusConnection::disconnectFromBus(name(u"second"));
    // A QDBusConnection made from an unknown name is not connected, which stands for a session
    // without a bus.
    EXPECT_FALSE(second.registerOn(QDBusConnection(QStringLiteral("no such bus")), QString(), &why));
    EXPECT_TRUE(why.startsWith(QStringLiteral("no D-Bus session bus"))) << why.toStdString();
}

TEST_F(RemoteConsoleTest, FdCtlDrivesTheSimulatorAndWaitsForEachOutcome)
{
    const QStringList test{QStringLiteral("--instance"), QStringLiteral("test")};
    // The route's lamp test is run by hand here: fd-ctl waits for it, so it is sent without waiting.
    CtlRun r = ctl(test + QStringList{QStringLiteral("--no-wait"), QStringLiteral("route"), QStringLiteral("123")});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    // The lamp test ends here, so that the next below doesn't find the route setting still in
    // progress.
    timer.fireAll();
    // The instance is given as --instance=test here and as two arguments elsewhere, so both
    // spellings are covered.
    r = ctl({QStringLiteral("--instance=test"), QStringLiteral("next")});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();

    r = ctl(test + QStringList{QStringLiteral("state"), QStringLiteral("--json")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o[QStringLiteral("stop_number")].toInt(), 2);
    EXPECT_EQ(o[QStringLiteral("stop_name")].toString(), QStringLiteral("停留所2"));
    // Stop 2's first fare, 200 + 10 * 1.
    EXPECT_EQ(o[QStringLiteral("fares")].toArray().at(0).toString(), QStringLiteral("210"));
    EXPECT_EQ(o[QStringLiteral("pending")].toInt(), 0);

    r = ctl(test + QStringList{QStringLiteral("state")});
    EXPECT_TRUE(r.out.contains(QStringLiteral("stop: 2/3\nstop name: 停留所2\nfare 1: 210\n"))) << r.out.toStdString();

    // Stop 2 is already shown, so there is nothing to wait for. Nothing moves on to stop 3 during
    // the next call, so that one has to run into its time limit.
    r = ctl(test + QStringList{QStringLiteral("wait-stop"), QStringLiteral("2")});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    r = ctl(test + QStringList{QStringLiteral("wait-stop"), QStringLiteral("3"), QStringLiteral("--timeout"),
                               QStringLiteral("0.2")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, QStringLiteral("fd-ctl: stop 3 was not reached within 0.2 s\n"));

    r = ctl(test + QStringList{QStringLiteral("goto"), QStringLiteral("3")});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    EXPECT_EQ(state()[QStringLiteral("stop_number")].toInt(), 3);
    // The route has three stops. 7 is a valid argument but not a stop here, so the console's own
    // refusal is passed on with status 1.
    r = ctl(test + QStringList{QStringLiteral("goto"), QStringLiteral("7")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, QStringLiteral("fd-ctl: 停留所7はありません（この系統は1〜3）\n"));

    r = ctl(test + QStringList{QStringLiteral("route"), QStringLiteral("9")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, QStringLiteral("fd-ctl: 指定した系統のデータがありません...\n")) << r.err.toStdString();

    // Without an instance fd-ctl looks for the plain name jp.fd630.Simulator; on this bus there is
    // only the one ending in .test.
    r = ctl({QStringLiteral("next")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, QStringLiteral("fd-ctl: no simulator is running (jp.fd630.Simulator is not on the session bus)\n"));
}

TEST_F(RemoteConsoleTest, FdCtlReportsACommandHeldBehindTheConsoleWhenItHasRunOrIsCancelled)
{
    call(QStringLiteral("SetRoute"), {QStringLiteral("123"), QString()});
    timer.fireAll();
    // Once the queue is empty, the counts of 1 and 2 below can come only from the fd-ctl
    // processes.
    ASSERT_TRUE(spinUntil([&] { return queue->pending() == 0; }));   // the route's outcome told
    InputGate& gate = sim->console().gate();
    gate.close(InputGate::Mode::Queue);   // as a synchronous sound holds it
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    // Starts fd-ctl and returns while it runs, unlike ctl, so that several can wait at the same
    // time.
    auto start = [&](const QStringList& args) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(FD_BINARY_DIR "/tools/fd-ctl"), QStringList{QStringLiteral("--instance=test")} + args);
        return p;
    };
    auto first = start({QStringLiteral("next")});
    // The second is started only when the first is in the line, which fixes their order.
    ASSERT_TRUE(spinUntil([&] { return queue->pending() == 1; }));
    auto second = start({QStringLiteral("next")});
    ASSERT_TRUE(spinUntil([&] { return queue->pending() == 2; }))
        << second->readAllStandardError().toStdString() << " state " << int(second->state());
    // Both wait: neither has run.
    EXPECT_FALSE(spinUntil([&] { return first->state() == QProcess::NotRunning; }, 300));

    // Opening the gate lets both commands run: from stop 1 the two steps lead to stop 3.
    gate.open(InputGate::Mode::Queue);
    ASSERT_TRUE(spinUntil([&] { return queue->pending() == 0; }));
    ASSERT_TRUE(spinUntil([&] { return first->state() == QProcess::NotRunning && second->state() == QProcess::NotRunning; }));
    EXPECT_EQ(first->exitCode(), 0) << first->readAllStandardError().toStdString();
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
    EXPECT_EQ(state()[QStringLiteral("stop_number")].toInt(), 3);

    gate.close(InputGate::Mode::Queue);
    auto dropped = start({QStringLiteral("back")});
    // The back must be in the line before cancel is sent, or there would be nothing to drop.
    ASSERT_TRUE(spinUntil([&] { return queue->pending() == 1; }));
    CtlRun c = ctl({QStringLiteral("--instance=test"), QStringLiteral("cancel")});
    EXPECT_EQ(c.exit, 0);
    EXPECT_EQ(c.out, QStringLiteral("cancelled 1 command\n"));
    // The waiting fd-ctl learns of the cancellation and ends by itself with status 1.
    ASSERT_TRUE(spinUntil([&] { return dropped->state() == QProcess::NotRunning; }));
    EXPECT_EQ(dropped->exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(dropped->readAllStandardError()),
              QStringLiteral("fd-ctl: cancelled before it ran (fd-ctl cancel, or ■ on the console)\n"));
    // Opening the gate afterwards must not revive the dropped back: the stop stays at 3.
    gate.open(InputGate::Mode::Queue);
    EXPECT_EQ(state()[QStringLiteral("stop_number")].toInt(), 3);
}

TEST_F(RemoteConsoleTest, FdCtlWaitsForAStopAndWatches)
{
    call(QStringLiteral("SetRoute"), {QStringLiteral("123"), QString()});
    timer.fireAll();
    QProcess watchStops;
    QProcess events;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    watchStops.setProcessEnvironment(env);
    watchStops.start(QStringLiteral(FD_BINARY_DIR "/tools/fd-ctl"),
                     {QStringLiteral("--instance"), QStringLiteral("test"), QStringLiteral("watch")});
    events.setProcessEnvironment(env);
    events.start(QStringLiteral(FD_BINARY_DIR "/tools/fd-ctl"),
                 {QStringLiteral("--instance"), QStringLiteral("test"), QStringLiteral("watch"), QStringLiteral("--json")});
    // Waits for stop 3, which the stepping below between stops 1 and 2 can't reach, so it doesn't
    // end early.
    QProcess wait;
    wait.setProcessEnvironment(env);
    wait.start(QStringLiteral(FD_BINARY_DIR "/tools/fd-ctl"),
               {QStringLiteral("--instance"), QStringLiteral("test"), QStringLiteral("wait-stop"), QStringLiteral("3")});
    ASSERT_TRUE(watchStops.waitForStarted(kBoundMs));
    ASSERT_TRUE(events.waitForStarted(kBoundMs));
    ASSERT_TRUE(wait.waitForStarted(kBoundMs));
    // Listening once the bus knows their match rules; stepping until then is harmless.
    QByteArray seen;
    QByteArray seenEvents;
    // A process that has started may not be subscribed yet, and signals sent before that are lost
    // to it. Next and Back are therefore repeated, ending on stop 1 each time, until both watchers
    // have printed something.
    ASSERT_TRUE(spinUntil([&] {
        call(QStringLiteral("Next"));
        call(QStringLiteral("Back"));
        // Lets the line empty before the next round, so that the repeated steps don't pile up to
        // its limit.
        spinUntil([&] { return queue->pending() == 0; });
        // Output arrives in pieces, so it is collected and the whole is searched, not just the
        // latest piece.
        seen += watchStops.readAllStandardOutput();
        seenEvents += events.readAllStandardOutput();
        return seen.contains("1 停留所1\n") && seenEvents.contains(R"("stop_number":1)");
    }));
    // Two steps from stop 1 reach stop 3, which ends wait-stop and gives the watchers the last
    // lines they must show.
    call(QStringLiteral("Next"));
    call(QStringLiteral("Next"));
    ASSERT_TRUE(spinUntil([&] { return wait.state() == QProcess::NotRunning; }));
    EXPECT_EQ(wait.exitCode(), 0);
    ASSERT_TRUE(spinUntil([&] {
        seen += watchStops.readAllStandardOutput();
        seenEvents += events.readAllStandardOutput();
        return seen.contains("2 停留所2\n3 停留所3\n") && seenEvents.contains(R"("stop_number":3)");
    }));
    // One JSON object a line, each with the simulator's time.
    for (const QByteArray& line : seenEvents.trimmed().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        EXPECT_TRUE(o[QStringLiteral("event")] == QStringLiteral("state") || o[QStringLiteral("event")] == QStringLiteral("done"))
            << line.toStdString();
        EXPECT_GT(o[QStringLiteral("time_ms")].toDouble(), 0) << line.toStdString();
    }
    // wait-stop for the stop on the panel returns at once.
    EXPECT_EQ(ctl({QStringLiteral("--instance=test"), QStringLiteral("wait-stop"), QStringLiteral("3")}).exit, 0);
    // The simulator going away ends the watch.
    remote.reset();
    // With the remote console, the connection handle and the named connection gone, the name
    // leaves the bus, which is how the watchers notice the end.
    server.reset();
    QDBusConnection::disconnectFromBus(name(u"sim"));
    EXPECT_TRUE(spinUntil([&] { return watchStops.state() == QProcess::NotRunning; }));
    EXPECT_EQ(watchStops.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(watchStops.readAllStandardError()), QStringLiteral("fd-ctl: the simulator has ended\n"));
    EXPECT_TRUE(spinUntil([&] { return events.state() == QProcess::NotRunning; }));
}

#include "RemoteConsoleTest.moc"

// Without a bus address the simulator must not make libdbus autolaunch a bus.
TEST(RemoteName, ASessionBusIsKnownByItsAddressOrTheRuntimeFolderSocket)
{
    // The variables are changed for the whole process, so their values are kept and put back at
    // the end.
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir withBus, withoutBus;
    // A plain file called bus takes the place of the socket; the check is expected to accept it by
    // its presence.
    QFile socket(withBus.filePath(QStringLiteral("bus")));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();

    struct Case { const char* address; QString runtime; bool known; };
    // An address is enough even when the folder has no bus and nothing listens at the path. An
    // empty address counts as none, and then the folder's bus file decides; without a folder there
    // is no bus.
    const Case cases[] = {
        {"unix:path=/tmp/x", withoutBus.path(), true},
        {"", withBus.path(), true},
        {"", withoutBus.path(), false},
        {"", QString(), false},
    };
    for (const Case& c : cases) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", c.address);
        qputenv("XDG_RUNTIME_DIR", c.runtime.toLocal8Bit());
        EXPECT_EQ(RemoteName::sessionBusKnown(), c.known) << c.address << " " << c.runtime.toStdString();
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    qputenv("XDG_RUNTIME_DIR", runtime);
}
