/*
 * Links the console to the bus in both directions. Each change of state is published as a retained
 * snapshot followed by events for the differences, and the latest snapshot is kept for the next
 * connection. A command message is either answered at once, when it cannot be parsed or queued, or
 * remembered by its id until the queue reports it done.
 */
#include "mqtt/MqttLeader.h"

#include "console/ConsoleCommandQueue.h"
#include "console/ConsoleStateWatch.h"
#include "mqtt/AnnouncementTap.h"

MqttLeader::MqttLeader(ConsoleCommandQueue& commands, ConsoleStateWatch& state, MqttClient& client, QObject* parent)
    : QObject(parent),
      commands_(commands),
      state_(state),
      client_(client),
      topics_(client.options().url.bus),
      last_(state.last().toJson())
{
    connect(&client_, &MqttClient::connected, this, &MqttLeader::onConnected);
    connect(&client_, &MqttClient::messageReceived, this, &MqttLeader::onMessage);
    connect(&state_, &ConsoleStateWatch::changed, this, &MqttLeader::onState);
    connect(&commands_, &ConsoleCommandQueue::commandDone, this, &MqttLeader::onDone);
    client_.subscribe(topics_.command(), 1);
}

// The client has to outlive this object, because the farewell is published through it.
MqttLeader::~MqttLeader()
{
    // A clean end says so itself; the will is for a simulator that dies.
    client_.publish(topics_.online(), MqttPayload::kOffline, 1, true);
}

MqttClient::Will MqttLeader::willFor(const MqttTopics& topics)
{
    // The same topic, payload and retain flag as the destructor's farewell, so subscribers see one
    // form of offline however the simulator ended.
    return {topics.online(), MqttPayload::kOffline, 1, true};
}

void MqttLeader::tellAnnouncements(AnnouncementTap& tap)
{
    connect(&tap, &AnnouncementTap::started, this, [this](const QString& text) {
        client_.publish(topics_.event(), MqttPayload::encode(MqttPayload::announcement(true, text, commands_.now())), 1,
                        false);
    });
    connect(&tap, &AnnouncementTap::ended, this, [this](const QString& text, AnnouncementTap::End how) {
        client_.publish(topics_.event(),
                        MqttPayload::encode(MqttPayload::announcement(false, text, commands_.now(),
                                                                      AnnouncementTap::nameOf(how))),
                        1, false);
    });
}

void MqttLeader::onConnected()
{
    // Replaces the retained offline value that the will or an earlier clean end may have left.
    client_.publish(topics_.online(), MqttPayload::kOnline, 1, true);
    // Again at every connection: the broker may have lost what it retained.
    client_.publish(topics_.state(), MqttPayload::encode(last_), 1, true);
}

void MqttLeader::onState(const ConsoleState& state)
{
    const QJsonObject now = state.toJson();
    // Must be worked out before last_ is overwritten, or no difference would be found.
    const std::vector<QJsonObject> events = MqttPayload::events(last_, now);
    // Updated even while the broker is away: onConnected() then sends the newest state, but events
    // from that time are not sent later.
    last_ = now;
    client_.publish(topics_.state(), MqttPayload::encode(now), 1, true);
    for (const QJsonObject& e : events)
        client_.publish(topics_.event(), MqttPayload::encode(e), 1, false);
}

void MqttLeader::onMessage(const MqttMessage& m)
{
    if (topics_.kindOf(m.topic) != MqttTopics::Kind::Command)
        return;
    const MqttPayload::Command c = MqttPayload::command(m.payload);
    if (!c.command) {
        answer(m, c.text, false, c.error);
        return;
    }
    const ConsoleCommandQueue::Submitted s = commands_.submit(*c.command);
    if (!s.accepted) {
        answer(m, c.text, false, s.reason);
        return;
    }
    // commandDone for this id must come after this insert; otherwise onDone() would take it for
    // another caller's command and no answer would go out.
    asked_.insert(s.id, {m, c.text});
}

void MqttLeader::onDone(quint32 id, bool ok, const QString& reason)
{
    const auto it = asked_.constFind(id);
    if (it == asked_.constEnd())
        return;   // a D-Bus caller's
    // Copied because erasing the entry invalidates the iterator; with the entry gone, the same id
    // cannot be answered twice.
    const Asked a = *it;
    asked_.erase(it);
    answer(a.message, a.command, ok, reason);
}

void MqttLeader::answer(const MqttMessage& m, const QString& command, bool ok, const QString& reason)
{
    const QByteArray payload = MqttPayload::reply(command, ok, reason);
    // Only an answer to a requested topic carries the correlation data; on the shared reply topic
    // the command text tells whose answer it is.
    if (!m.responseTopic.isEmpty())
        client_.publish(m.responseTopic, payload, 1, false, m.correlationData);
    else
        client_.publish(topics_.reply(), payload, 1, false);
}
