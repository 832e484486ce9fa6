/*
 * Splits a written broker address into the fields of an MqttUrl, and writes those fields back as
 * text for messages and for the topic prefix. Parsing stops at the first broken rule, so a result
 * holds either a URL that met them all or one sentence of error. A masked copy of the address is
 * made first, for the messages that quote it.
 */
#include "mqtt/MqttUrl.h"

#include <QUrl>

namespace {

MqttUrl::Parsed fail(QString why)
{
    return {std::nullopt, std::move(why)};
}

bool validBus(const QString& bus)
{
    // The name arrives decoded, so a %2F in the URL counts as a '/' and is refused.
    if (bus.isEmpty() || bus.size() > 64)
        return false;
    for (QChar c : bus)
        if (c == u'/' || c == u'+' || c == u'#' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

// The URL as a message may show it: a password between "USER:" and "@" hidden.
QString withoutPassword(const QString& text)
{
    const qsizetype from = text.indexOf(QStringLiteral("://"));
    if (from < 0)
        return text;
    // The last '@' at all: a password may hold an unencoded '/' or '@'.
    const qsizetype authority = from + 3;
    const qsizetype at = text.lastIndexOf(u'@');
    if (at < authority)
        return text;
    const qsizetype colon = text.indexOf(u':', authority);
    if (colon < 0 || colon > at)
        return text;
    return text.left(colon + 1) + QStringLiteral("***") + text.mid(at);
}

} // namespace

MqttUrl::Parsed MqttUrl::parse(const QString& written)
{
    const QString shape = QStringLiteral("mqtt[s]://[USER[:PASSWORD]@]HOST[:PORT]/BUS");
    const QUrl u(written, QUrl::StrictMode);
    const QString text = withoutPassword(written);
    if (!u.isValid())
        return fail(QStringLiteral("'%1' is not a URL of the form %2").arg(text, shape));
    MqttUrl r;
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("mqtts"))
        r.tls = true;
    else if (scheme != QLatin1String("mqtt"))
        return fail(QStringLiteral("'%1': the scheme must be mqtt or mqtts (%2)").arg(text, shape));
    r.host = u.host(QUrl::FullyDecoded);
    if (r.host.isEmpty())
        return fail(QStringLiteral("'%1' names no broker host (%2)").arg(text, shape));
    // The default follows the scheme, so tls must be settled by now. An explicit port 0 is not
    // replaced and fails the check.
    r.port = u.port(r.tls ? 8883 : 1883);
    if (r.port < 1 || r.port > 65535)
        return fail(QStringLiteral("'%1': the port must be 1 to 65535").arg(text));
    r.user = u.userName(QUrl::FullyDecoded);
    r.password = u.password(QUrl::FullyDecoded);
    // The colon tells an empty password (anna:@) from none (anna@). One inside the user name stays
    // %3A in the encoded form and does not count.
    r.hasPassword = u.userInfo(QUrl::FullyEncoded).contains(u':');
    if (r.hasPassword && r.user.isEmpty())
        return fail(QStringLiteral("'%1': a password needs a user name").arg(text));
    if (u.hasQuery() || u.hasFragment())
        return fail(QStringLiteral("'%1': no query or fragment after the bus name (%2)").arg(text, shape));
    // Only one leading slash goes: /17 gives 17, but /17/ gives 17/ and is refused.
    QString path = u.path(QUrl::FullyDecoded);
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    if (path.isEmpty())
        return fail(QStringLiteral("'%1' names no bus (%2)").arg(text, shape));
    if (!validBus(path))
        return fail(QStringLiteral("'%1': the bus name must be one topic level of at most 64 characters, "
                                   "without '/', '+' or '#'").arg(path));
    r.bus = path;
    return {r, {}};
}

QString MqttUrl::display() const
{
    QString who;
    if (!user.isEmpty())
        who = user + u'@';
    // QUrl gives an IPv6 host without brackets; they must come back or its colons would run into
    // the port.
    const QString h = host.contains(u':') ? u'[' + host + u']' : host;
    return QStringLiteral("%1://%2%3:%4/%5").arg(tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), who, h)
        .arg(port)
        .arg(bus);
}

QString MqttUrl::topicPrefix() const
{
    return QStringLiteral("fd630/") + bus + u'/';
}
