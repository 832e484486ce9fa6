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

#include "TestSimulator.h"
#include "console/InputGate.h"
#include "console/frmCtl.h"
#include "core/Hy3File.h"
#include "remote/RemoteConsole.h"
#include "remote/RemoteName.h"
#include "settings/SettingsStore.h"

namespace {

constexpr int kBoundMs = 10000;

bool spinUntil(const std::function<bool()>& done, int ms = kBoundMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A bus of the test's own, ended with the test.
class PrivateBus {
public:
    PrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        process_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!process_.waitForStarted(kBoundMs))
            return;
        QElapsedTimer t;
        t.start();
        while (!process_.canReadLine() && t.elapsed() < kBoundMs)
            process_.waitForReadyRead(100);
        address_ = QString::fromUtf8(process_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        process_.kill();
        process_.waitForFinished(kBoundMs);
    }
    const QString& address() const { return address_; }

private:
    QProcess process_;
    QString address_;
};

struct CtlRun {
    int exit = -1;
    QString out;
    QString err;
};

class RemoteConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is not available";
        ASSERT_TRUE(dir.isValid());
        sim = startTestSimulator(dir.path(), &timer);
        sim->settings().Text2[0] = dir.path();
        std::vector<StopRecord> stops(3);
        for (int i = 0; i < 3; ++i) {
            stops[std::size_t(i)].Chimei = QStringLiteral("停留所%1").arg(i + 1);
            stops[std::size_t(i)].Data[1] = std::int16_t(200 + 10 * i);
        }
        QFile f(dir.filePath(QStringLiteral("123.hy3")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(Hy3File::write(f, stops));

        server = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), name(u"sim")));
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), name(u"client")));
        ASSERT_TRUE(server->isConnected());
        ASSERT_TRUE(client->isConnected());
        remote = std::make_unique<RemoteConsole>(sim->console());
        QString why;
        ASSERT_TRUE(remote->registerOn(*server, QStringLiteral("test"), &why)) << why.toStdString();
    }

    void TearDown() override
    {
        remote.reset();
        for (const char16_t* n : {u"sim", u"client"})
            QDBusConnection::disconnectFromBus(name(n));
    }

    QString name(const char16_t* role) const
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return QStringLiteral("%1-%2").arg(QString::fromUtf8(info->name()), QString::fromUtf16(role));
    }

    QDBusMessage call(const QString& method, const QVariantList& args = {}, bool* finished = nullptr)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("jp.fd630.Simulator.test"),
                                                        QStringLiteral("/Console"),
                                                        QStringLiteral("jp.fd630.Console1"), method);
        m.setArguments(args);
        pending = std::make_unique<QDBusPendingCall>(client->asyncCall(m));
        const bool done = spinUntil([this] { return pending->isFinished(); }, finished ? 300 : kBoundMs);
        if (finished)
            *finished = done;
        return done ? pending->reply() : QDBusMessage();
    }

    QVariantMap state()
    {
        const QDBusMessage r = call(QStringLiteral("State"));
        EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage);
        return r.arguments().isEmpty() ? QVariantMap() : qdbus_cast<QVariantMap>(r.arguments().constFirst());
    }

    // fd-ctl on the private bus, while this process answers it.
    CtlRun ctl(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(FD_BINARY_DIR "/tools/fd-ctl"), args);
        CtlRun r;
        if (!p.waitForStarted(kBoundMs))
            return r;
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

    PrivateBus bus;
    QTemporaryDir dir;
    FakeSequenceTimer timer;
    std::unique_ptr<Simulator> sim;
    std::unique_ptr<QDBusConnection> server;
    std::unique_ptr<QDBusConnection> client;
    std::unique_ptr<RemoteConsole> remote;
    std::unique_ptr<QDBusPendingCall> pending;
};

class SignalLog : public QObject {
    Q_OBJECT
public:
    std::vector<std::pair<int, QString>> stops;
    std::vector<bool> busy;
public Q_SLOTS:
    void stopChanged(int n, const QString& name) { stops.emplace_back(n, name); }
    void busyChanged(bool b) { busy.push_back(b); }
};

} // namespace

TEST_F(RemoteConsoleTest, IntrospectionShowsTheInterface)
{
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("jp.fd630.Simulator.test"), QStringLiteral("/Console"),
                                                    QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                    QStringLiteral("Introspect"));
    pending = std::make_unique<QDBusPendingCall>(client->asyncCall(m));
    ASSERT_TRUE(spinUntil([this] { return pending->isFinished(); }));
    const QString xml = pending->reply().arguments().value(0).toString();
    for (const char* part : {
             R"(<interface name="jp.fd630.Console1">)",
             R"(<method name="SetRoute">
      <arg name="route" type="s" direction="in"/>
      <arg name="section" type="s" direction="in"/>)",
             R"(<method name="Clear">
      <arg name="on" type="b" direction="in"/>)",
             R"(<method name="Backlight">
      <arg name="mode" type="s" direction="in"/>)",
             R"(<method name="LateNight">)", R"(<method name="Next">)", R"(<method name="Back">)",
             R"(<method name="TapeNext">)", R"(<method name="TapeBack">)", R"(<method name="TapeStop">)",
             R"(<arg type="a{sv}" direction="out"/>)",
             R"(<signal name="StopChanged">
      <arg name="number" type="i" direction="out"/>
      <arg name="name" type="s" direction="out"/>)",
             R"(<signal name="Busy">
      <arg name="busy" type="b" direction="out"/>)"})
        EXPECT_TRUE(xml.contains(QString::fromUtf8(part))) << part << "\n" << xml.toStdString();
}

TEST_F(RemoteConsoleTest, MethodsRunTheConsoleAndSignalsFollow)
{
    SignalLog log;
    ASSERT_TRUE(client->connect(QStringLiteral("jp.fd630.Simulator.test"), QStringLiteral("/Console"),
                                QStringLiteral("jp.fd630.Console1"), QStringLiteral("StopChanged"), &log,
                                SLOT(stopChanged(int, QString))));
    ASSERT_TRUE(client->connect(QStringLiteral("jp.fd630.Simulator.test"), QStringLiteral("/Console"),
                                QStringLiteral("jp.fd630.Console1"), QStringLiteral("Busy"), &log,
                                SLOT(busyChanged(bool))));

    EXPECT_EQ(call(QStringLiteral("SetRoute"), {QStringLiteral("123"), QStringLiteral("2")}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_TRUE(state()[QStringLiteral("busy")].toBool());
    const QDBusMessage during = call(QStringLiteral("Next"));
    EXPECT_EQ(during.errorName(), QLatin1String(RemoteConsole::kRefusedError));

    timer.fireAll();
    QVariantMap s = state();
    EXPECT_EQ(s[QStringLiteral("route")].toString(), QStringLiteral("123"));
    EXPECT_EQ(s[QStringLiteral("stop_number")].toInt(), 2);
    EXPECT_EQ(s[QStringLiteral("stop_count")].toInt(), 3);
    EXPECT_EQ(s[QStringLiteral("stop_name")].toString(), QStringLiteral("停留所2"));
    EXPECT_EQ(s[QStringLiteral("fares")].toStringList().size(), 6);

    EXPECT_EQ(call(QStringLiteral("Next")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(call(QStringLiteral("Backlight"), {QStringLiteral("on1")}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(call(QStringLiteral("LateNight"), {true}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(call(QStringLiteral("Clear"), {true}).type(), QDBusMessage::ReplyMessage);
    s = state();
    EXPECT_EQ(s[QStringLiteral("stop_number")].toInt(), 3);
    EXPECT_EQ(s[QStringLiteral("backlight")].toString(), QStringLiteral("on1"));
    EXPECT_TRUE(s[QStringLiteral("late_night")].toBool());
    EXPECT_TRUE(s[QStringLiteral("cleared")].toBool());

    ASSERT_TRUE(spinUntil([&] { return log.stops.size() >= 2 && log.busy.size() >= 2; }));
    EXPECT_EQ(log.stops[0], std::make_pair(2, QStringLiteral("停留所2")));
    EXPECT_EQ(log.stops[1], std::make_pair(3, QStringLiteral("停留所3")));
    EXPECT_EQ(log.busy[0], true);
    EXPECT_EQ(log.busy[1], false);
}

TEST_F(RemoteConsoleTest, RefusalsAndBadArgumentsAreErrors)
{
    struct Row { const char* method; QVariantList args; const char* error; QString message; } rows[] = {
        {"SetRoute", {QStringLiteral("9"), QString()}, RemoteConsole::kRefusedError,
         QStringLiteral("指定した系統のデータがありません...")},
        {"Next", {}, RemoteConsole::kRefusedError, QStringLiteral("系統が設定されていません")},
        {"SetRoute", {QStringLiteral("12345x"), QString()}, "org.freedesktop.DBus.Error.InvalidArgs",
         QStringLiteral("the route number must be 1 to 5 digits, not '12345x'")},
        {"SetRoute", {QStringLiteral("1"), QStringLiteral("1000")}, "org.freedesktop.DBus.Error.InvalidArgs",
         QStringLiteral("the section must be 1 to 3 digits, not '1000'")},
        {"Backlight", {QStringLiteral("on3")}, "org.freedesktop.DBus.Error.InvalidArgs",
         QStringLiteral("the backlight mode must be off, on1 or on2, not 'on3'")},
    };
    for (const Row& r : rows) {
        const QDBusMessage reply = call(QString::fromLatin1(r.method), r.args);
        EXPECT_EQ(reply.errorName(), QLatin1String(r.error)) << r.method;
        EXPECT_EQ(reply.errorMessage(), r.message) << r.method;
    }
}

TEST_F(RemoteConsoleTest, ACallDuringASynchronousSoundAnswersWhenItHasRun)
{
    call(QStringLiteral("SetRoute"), {QStringLiteral("123"), QString()});
    timer.fireAll();
    InputGate& gate = sim->console().gate();
    gate.close(InputGate::Mode::Queue);
    bool finished = true;
    call(QStringLiteral("Next"), {}, &finished);
    EXPECT_FALSE(finished);
    gate.open(InputGate::Mode::Queue);
    ASSERT_TRUE(spinUntil([this] { return pending->isFinished(); }));
    EXPECT_EQ(pending->reply().type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(state()[QStringLiteral("stop_number")].toInt(), 2);
}

TEST_F(RemoteConsoleTest, ASecondSimulatorOnTheSameNameIsTold)
{
    RemoteConsole second(sim->console());
    QDBusConnection other = QDBusConnection::connectToBus(bus.address(), name(u"second"));
    QString why;
    EXPECT_FALSE(second.registerOn(other, QStringLiteral("test"), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("jp.fd630.Simulator.test is already taken"))) << why.toStdString();
    EXPECT_FALSE(second.registerOn(other, QStringLiteral("1st"), &why));
    QDBusConnection::disconnectFromBus(name(u"second"));
    EXPECT_FALSE(second.registerOn(QDBusConnection(QStringLiteral("no such bus")), QString(), &why));
    EXPECT_TRUE(why.startsWith(QStringLiteral("no D-Bus session bus"))) << why.toStdString();
}

TEST_F(RemoteConsoleTest, FdCtlDrivesTheSimulator)
{
    CtlRun r = ctl({QStringLiteral("--instance"), QStringLiteral("test"), QStringLiteral("route"), QStringLiteral("123")});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    timer.fireAll();
    r = ctl({QStringLiteral("--instance=test"), QStringLiteral("next")});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();

    r = ctl({QStringLiteral("--instance"), QStringLiteral("test"), QStringLiteral("state"), QStringLiteral("--json")});
    ASSERT_EQ(r.exit, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o[QStringLiteral("stop_number")].toInt(), 2);
    EXPECT_EQ(o[QStringLiteral("stop_name")].toString(), QStringLiteral("停留所2"));
    EXPECT_EQ(o[QStringLiteral("fares")].toArray().at(0).toString(), QStringLiteral("210"));

    r = ctl({QStringLiteral("--instance"), QStringLiteral("test"), QStringLiteral("state")});
    EXPECT_TRUE(r.out.contains(QStringLiteral("stop: 2/3\nstop name: 停留所2\nfare 1: 210\n"))) << r.out.toStdString();

    r = ctl({QStringLiteral("--instance"), QStringLiteral("test"), QStringLiteral("wait-stop"), QStringLiteral("2")});
    EXPECT_EQ(r.exit, 0) << r.err.toStdString();
    r = ctl({QStringLiteral("--instance"), QStringLiteral("test"), QStringLiteral("wait-stop"), QStringLiteral("3"),
             QStringLiteral("--timeout"), QStringLiteral("0.2")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, QStringLiteral("fd-ctl: stop 3 was not reached within 0.2 s\n"));

    r = ctl({QStringLiteral("--instance"), QStringLiteral("test"), QStringLiteral("route"), QStringLiteral("9")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, QStringLiteral("fd-ctl: 指定した系統のデータがありません...\n")) << r.err.toStdString();

    r = ctl({QStringLiteral("next")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, QStringLiteral("fd-ctl: no simulator is running (jp.fd630.Simulator is not on the session bus)\n"));
}

TEST_F(RemoteConsoleTest, FdCtlWaitsForAStopAndWatches)
{
    call(QStringLiteral("SetRoute"), {QStringLiteral("123"), QString()});
    timer.fireAll();
    QProcess watch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    watch.setProcessEnvironment(env);
    watch.start(QStringLiteral(FD_BINARY_DIR "/tools/fd-ctl"),
                {QStringLiteral("--instance"), QStringLiteral("test"), QStringLiteral("watch")});
    QProcess wait;
    wait.setProcessEnvironment(env);
    wait.start(QStringLiteral(FD_BINARY_DIR "/tools/fd-ctl"),
               {QStringLiteral("--instance"), QStringLiteral("test"), QStringLiteral("wait-stop"), QStringLiteral("3")});
    ASSERT_TRUE(watch.waitForStarted(kBoundMs));
    ASSERT_TRUE(wait.waitForStarted(kBoundMs));
    // Both are listening once the bus knows their match rules; stepping until then is harmless.
    QByteArray seen;
    ASSERT_TRUE(spinUntil([&] {
        call(QStringLiteral("Next"));
        call(QStringLiteral("Back"));
        seen += watch.readAllStandardOutput();
        return seen.contains("1 停留所1\n");
    }));
    call(QStringLiteral("Next"));
    call(QStringLiteral("Next"));
    ASSERT_TRUE(spinUntil([&] { return wait.state() == QProcess::NotRunning; }));
    EXPECT_EQ(wait.exitCode(), 0);
    ASSERT_TRUE(spinUntil([&] {
        seen += watch.readAllStandardOutput();
        return seen.contains("2 停留所2\n3 停留所3\n");
    }));
    // The simulator going away ends the watch.
    remote.reset();
    server.reset();
    QDBusConnection::disconnectFromBus(name(u"sim"));
    EXPECT_TRUE(spinUntil([&] { return watch.state() == QProcess::NotRunning; }));
    EXPECT_EQ(watch.exitCode(), 0);
}

#include "RemoteConsoleTest.moc"

// Without a bus address the simulator must not make libdbus autolaunch a bus.
TEST(RemoteName, ASessionBusIsKnownByItsAddressOrTheRuntimeFolderSocket)
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir withBus, withoutBus;
    QFile socket(withBus.filePath(QStringLiteral("bus")));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();

    struct Case { const char* address; QString runtime; bool known; };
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
