#pragma once
// The simulator's name on the session bus, known to the command line and to fd-ctl.
#include <QFileInfo>
#include <QString>

namespace RemoteName {

// jp.fd630.Simulator, or jp.fd630.Simulator.NAME for an instance name.
inline QString service(const QString& instance)
{
    return instance.isEmpty() ? QStringLiteral("jp.fd630.Simulator") : QStringLiteral("jp.fd630.Simulator.") + instance;
}

// One element of a bus name: letters, digits and "_", not starting with a digit.
// Empty is the default instance.
inline bool isValidInstance(const QString& instance)
{
    if (instance.isEmpty())
        return true;
    if (instance.size() > 200 || instance[0].isDigit())
        return false;
    for (QChar c : instance)
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'))
            return false;
    return true;
}

// Whether a session bus can be found without starting one: libdbus otherwise
// autolaunches a bus of its own (a fork at start-up, and a daemon left behind).
inline bool sessionBusKnown()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

} // namespace RemoteName
