/*
 * Translates between the bus's topics and payloads and the values the program works with. Incoming
 * topics are sorted by kind, and command text passes a chain of checks that ends either in a
 * parsed command or in an error to send back. Outgoing events come from comparing two state
 * objects field by field. The payload functions keep no state between calls.
 */
#include "mqtt/MqttTopics.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QStringDecoder>

MqttTopics::MqttTopics(const QString& bus) : prefix_(QStringLiteral("fd630/") + bus + u'/') {}

MqttTopics::Kind MqttTopics::kindOf(const QString& topic) const
{
    // The prefix ends in a slash, so bus 1 with "fd630/1/" does not match "fd630/12/state".
    if (!topic.startsWith(prefix_))
        return Kind::Other;
    // The rest is compared whole, so a deeper topic such as "state/x" is Other. The view borrows
    // from the topic and makes no copy.
    const QStringView rest = QStringView(topic).mid(prefix_.size());
    if (rest == u"state")
        return Kind::State;
    if (rest == u"event")
        return Kind::Event;
    if (rest == u"command")
        return Kind::Command;
    if (rest == u"reply")
        return Kind::Reply;
    if (rest == u"online")
        return Kind::Online;
    return Kind::Other;
}

namespace MqttPayload {

// On return either command is set or error says why not; text is filled in both cases so that the
// answer can quote what was asked.
Command command(const QByteArray& payload)
{
    Command c;
    if (payload.size() > kMaxCommandBytes) {
        // Only the first 40 bytes are quoted, to keep the answer short. A character cut in half
        // there becomes a replacement character.
        c.text = QString::fromUtf8(payload.left(40)) + QStringLiteral("…");
        c.error = QStringLiteral("the command is longer than %1 bytes").arg(kMaxCommandBytes);
        return c;
    }
    // Stateless makes a sequence cut off at the end of the payload count as an error instead of
    // being held for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens on the conversion to QString, so hasError() means something only after this
    // line. Trimming first lets a command end in a newline; only a break inside the text is
    // refused below.
    const QString line = QString(utf8.decode(payload)).trimmed();
    c.text = line;
    if (utf8.hasError()) {
        c.error = QStringLiteral("the command is not UTF-8 text");
        return c;
    }
    if (line.contains(u'\n') || line.contains(u'\r')) {
        c.error = QStringLiteral("one command a message, on one line");
        return c;
    }
    if (line.isEmpty()) {
        c.error = QStringLiteral("the command is empty");
        return c;
    }
    ConsoleCommand::Parsed p = ConsoleCommand::parse(line);
    // A line can parse well and still be refused here, so the error text depends on whether there
    // is a command.
    if (!p.command || p.command->kind == ConsoleCommand::Kind::End) {
        c.error = p.command ? QStringLiteral("'end' belongs to scripts, not to the console") : p.error;
        return c;
    }
    c.command = p.command;
    return c;
}

QJsonObject announcement(bool on, const QString& text, qint64 timeMs, const QString& ended)
{
    QJsonObject o;
    o[QStringLiteral("event")] = QStringLiteral("announcement");
    o[QStringLiteral("on")] = on;
    // A start carries its text even when empty, while an end leaves out empty text and an empty
    // outcome.
    if (on || !text.isEmpty())
        o[QStringLiteral("text")] = text;
    if (!on && !ended.isEmpty())
        o[QStringLiteral("ended")] = ended;
    o[QStringLiteral("time_ms")] = timeMs;
    return o;
}

QByteArray encode(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray reply(const QString& command, bool ok, const QString& reason)
{
    QJsonObject o;
    o[QStringLiteral("command")] = command;
    o[QStringLiteral("ok")] = ok;
    o[QStringLiteral("reason")] = reason;
    return encode(o);
}

std::optional<QJsonObject> readObject(const QByteArray& payload)
{
    QJsonParseError error;
    const QJsonDocument d = QJsonDocument::fromJson(payload, &error);
    // Valid JSON that is not an object, such as an array, is turned down like broken JSON.
    if (error.error != QJsonParseError::NoError || !d.isObject())
        return std::nullopt;
    return d.object();
}

// Several changes in one state give several events, the route before the stop, all with the time
// of the newer state. A change of time_ms alone gives none.
std::vector<QJsonObject> events(const QJsonObject& before, const QJsonObject& after)
{
    std::vector<QJsonObject> out;
    const QJsonValue time = after.value(QStringLiteral("time_ms"));
    const auto event = [&time](const char* kind, QJsonObject fields) {
        fields[QStringLiteral("event")] = QLatin1String(kind);
        fields[QStringLiteral("time_ms")] = time;
        return fields;
    };
    const auto changed = [&](const char* key) {
        const QString k = QLatin1String(key);
        // A missing key reads as undefined: missing on both sides is no change, but a key that
        // appears or goes is one.
        return before.value(k) != after.value(k);
    };
    const auto v = [&](const char* key) { return after.value(QLatin1String(key)); };
    if (changed("route") || changed("section")) {
        QJsonObject f;
        f[QStringLiteral("route")] = v("route");
        f[QStringLiteral("section")] = v("section");
        f[QStringLiteral("stop_count")] = v("stop_count");
        out.push_back(event("route", f));
    }
    // The name counts too: going from stop 1 of one route to a differently named stop 1 of another
    // is still a stop event. A number falling from 3 to 0 gives none, as there is no stop to tell
    // of.
    if ((changed("stop_number") || changed("stop_name")) && v("stop_number").toInt() > 0) {
        QJsonObject f;
        f[QStringLiteral("number")] = v("stop_number");
        f[QStringLiteral("name")] = v("stop_name");
        out.push_back(event("stop", f));
    }
    if (changed("cleared"))
        out.push_back(event("clear", {{QStringLiteral("on"), v("cleared")}}));
    if (changed("backlight"))
        out.push_back(event("backlight", {{QStringLiteral("mode"), v("backlight")}}));
    if (changed("late_night"))
        out.push_back(event("late_night", {{QStringLiteral("on"), v("late_night")}}));
    if (changed("lamp_test"))
        out.push_back(event("lamp_test", {{QStringLiteral("on"), v("lamp_test")}}));
    if (changed("busy"))
        out.push_back(event("busy", {{QStringLiteral("on"), v("busy")}}));
    return out;
}

} // namespace MqttPayload
