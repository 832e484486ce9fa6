#include "remote/RemoteConsole.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>

#include "console/ConsoleState.h"
#include "console/InputGate.h"
#include "console/frmCtl.h"
#include "remote/RemoteName.h"

namespace {

ConsoleCommand command(ConsoleCommand::Kind kind)
{
    ConsoleCommand c;
    c.kind = kind;
    return c;
}

} // namespace

RemoteConsole::RemoteConsole(frmCtl& console, QObject* parent)
    : QObject(parent), console_(console), actions_(console)
{
    connect(&console, &frmCtl::stopShown, this, &RemoteConsole::StopChanged);
    connect(&console.gate(), &InputGate::closedChanged, this, &RemoteConsole::Busy);
}

bool RemoteConsole::registerOn(const QString& instance, QString* error)
{
    if (!RemoteName::sessionBusKnown()) {
        if (error)
            *error = QStringLiteral("no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
        return false;
    }
    return registerOn(QDBusConnection::sessionBus(), instance, error);
}

bool RemoteConsole::registerOn(QDBusConnection bus, const QString& instance, QString* error)
{
    auto fail = [error](QString text) {
        if (error)
            *error = std::move(text);
        return false;
    };
    if (!RemoteName::isValidInstance(instance))
        return fail(QStringLiteral("'%1' is not a valid instance name (letters, digits and _)").arg(instance));
    if (!bus.isConnected())
        return fail(QStringLiteral("no D-Bus session bus (%1)").arg(bus.lastError().message()));
    const QString service = RemoteName::service(instance);
    if (!bus.registerObject(QLatin1String(kObjectPath), this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals))
        return fail(QStringLiteral("cannot register %1 on the session bus").arg(QLatin1String(kObjectPath)));
    // Not queued behind another owner: a second simulator must hear that the name is taken.
    const auto reply = bus.interface()->registerService(service, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(QLatin1String(kObjectPath));
        return fail(reply.isValid() ? QStringLiteral("%1 is already taken on the session bus (another simulator? "
                                                     "start this one with --instance NAME)").arg(service)
                                    : reply.error().message());
    }
    return true;
}

void RemoteConsole::invalid(const QString& text)
{
    if (calledFromDBus())
        sendErrorReply(QDBusError::InvalidArgs, text);
}

void RemoteConsole::run(const ConsoleCommand& command)
{
    if (!calledFromDBus()) {
        actions_.run(command);
        return;
    }
    // A queued command answers once it has run, so the caller learns its outcome.
    const QDBusMessage call = message();
    QDBusConnection bus = connection();
    setDelayedReply(true);
    actions_.run(command, [call, bus](const ActionResult& r) mutable {
        bus.send(r.refused() ? call.createErrorReply(QLatin1String(kRefusedError), r.reason) : call.createReply());
    });
}

void RemoteConsole::SetRoute(const QString& route, const QString& section)
{
    ConsoleCommand c = command(ConsoleCommand::Kind::Route);
    if (auto e = ConsoleCommand::routeError(route))
        return invalid(*e);
    if (!section.isEmpty())
        if (auto e = ConsoleCommand::sectionError(section))
            return invalid(*e);
    c.route = route;
    c.section = section;
    run(c);
}

void RemoteConsole::Next()
{
    run(command(ConsoleCommand::Kind::Next));
}

void RemoteConsole::Back()
{
    run(command(ConsoleCommand::Kind::Back));
}

void RemoteConsole::GoTo(int stop)
{
    if (auto e = ConsoleCommand::stopError(stop))
        return invalid(*e);
    ConsoleCommand c = command(ConsoleCommand::Kind::GoTo);
    c.stop = stop;
    run(c);
}

void RemoteConsole::Clear(bool on)
{
    ConsoleCommand c = command(ConsoleCommand::Kind::Clear);
    c.on = on;
    run(c);
}

void RemoteConsole::Backlight(const QString& mode)
{
    const std::optional<int> m = ConsoleCommand::backlightMode(mode);
    if (!m)
        return invalid(QStringLiteral("the backlight mode must be off, on1 or on2, not '%1'").arg(mode));
    ConsoleCommand c = command(ConsoleCommand::Kind::Backlight);
    c.backlight = *m;
    run(c);
}

void RemoteConsole::LateNight(bool on)
{
    ConsoleCommand c = command(ConsoleCommand::Kind::LateNight);
    c.on = on;
    run(c);
}

void RemoteConsole::TapeNext()
{
    run(command(ConsoleCommand::Kind::TapeNext));
}

void RemoteConsole::TapeBack()
{
    run(command(ConsoleCommand::Kind::TapeBack));
}

void RemoteConsole::TapeStop()
{
    run(command(ConsoleCommand::Kind::TapeStop));
}

void RemoteConsole::SetPosition(double lat, double lon, qlonglong time_ms)
{
    if (auto e = ConsoleCommand::positionError(lat, lon))
        return invalid(*e);
    ConsoleCommand c = command(ConsoleCommand::Kind::Position);
    c.lat = lat;
    c.lon = lon;
    c.timeMs = time_ms;
    run(c);
}

QVariantMap RemoteConsole::State()
{
    return ConsoleState::of(console_).toVariantMap();
}
