#pragma once
// The console on the D-Bus session bus: service jp.fd630.Simulator[.NAME], object
// /Console, interface jp.fd630.Console1 with read-only properties, and
// org.freedesktop.DBus.Properties.
//
// Every command method hands its command to the console's ConsoleCommandQueue and
// answers at once: an error when it is refused (jp.fd630.Console1.Error.Refused with
// the console's reason, ...Error.Busy when the line is full), else (u id, u place).
// The outcome follows as CommandDone(id, ok, reason, time_ms), always after that
// answer. Arguments of the wrong types are org.freedesktop.DBus.Error.InvalidArgs.
//
// Adding a command method: a row in kMethods (RemoteConsole.cpp) that builds the
// ConsoleCommand from the arguments; introspection and the checks follow from it.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <optional>

#include "console/ConsoleCommand.h"
#include "console/ConsoleState.h"

class ConsoleCommandQueue;
class ConsoleStateWatch;
class frmCtl;

class RemoteConsole : public QDBusVirtualObject {
    Q_OBJECT
public:
    static constexpr const char* kInterface = "jp.fd630.Console1";
    static constexpr const char* kObjectPath = "/Console";
    // The error a refused command answers with; its message is the reason.
    static constexpr const char* kRefusedError = "jp.fd630.Console1.Error.Refused";
    // The line of commands is full; the message says so.
    static constexpr const char* kBusyError = "jp.fd630.Console1.Error.Busy";

    RemoteConsole(frmCtl& console, ConsoleCommandQueue& queue, ConsoleStateWatch& watch, QObject* parent = nullptr);
    ~RemoteConsole() override;

    // Registers on the session bus, and again whenever a bus comes back at the same
    // address after it went away. False with the reason when there is no bus or the
    // name is taken.
    bool registerOn(const QString& instance, QString* error);
    // On a given connection, once (tests, and the registration above).
    bool registerOn(QDBusConnection bus, const QString& instance, QString* error);

    // The state as the properties give it: Route, Section, Stop, StopCount, StopName,
    // Fares, Busy, LampTest, Backlight, LateNight, Cleared, Pending, PendingStop.
    static QVariantMap properties(const ConsoleState& state);

    // The call that sends `command` to the simulator at `service`; none for a
    // command that has no method ("end").
    static std::optional<QDBusMessage> callFor(const QString& service, const ConsoleCommand& command);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void dispatch(const QDBusMessage& message, QDBusConnection connection);
    void properties(const QDBusMessage& message, QDBusConnection& connection);
    void stateChanged(const ConsoleState& state);
    void emitSignal(const char* name, const QVariantList& arguments);
    void watchBus();

    frmCtl& console_;
    ConsoleCommandQueue& queue_;
    ConsoleStateWatch& watch_;
    QDBusConnection bus_{QString()};
    QString instance_;
    QString address_;             // registerOn(instance): where to come back to
    QString connectionName_;
    int reconnections_ = 0;
    QTimer busWatch_;
    QVariantMap lastProperties_;
};
