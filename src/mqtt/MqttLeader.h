#pragma once
// The simulator on a bus of the broker: its state retained on fd630/BUS/state at
// every change, the changes as events, `online` 1 (0 by the last will), and the
// command lines of fd630/BUS/command put in the console's line of remote commands
// (the one D-Bus uses), each answered once with its outcome.
#include <QHash>
#include <QJsonObject>
#include <QObject>

#include "mqtt/MqttClient.h"
#include "mqtt/MqttTopics.h"

class AnnouncementTap;
class ConsoleCommandQueue;
class ConsoleStateWatch;
struct ConsoleState;

class MqttLeader : public QObject {
    Q_OBJECT
public:
    MqttLeader(ConsoleCommandQueue& commands, ConsoleStateWatch& state, MqttClient& client, QObject* parent = nullptr);
    ~MqttLeader() override;

    // The announcements spoken on the console, as events.
    void tellAnnouncements(AnnouncementTap& tap);

    // To be set on the client before it starts.
    static MqttClient::Will willFor(const MqttTopics& topics);

private:
    void onConnected();
    void onMessage(const MqttMessage& m);
    void onState(const ConsoleState& state);
    void onDone(quint32 id, bool ok, const QString& reason);
    void answer(const MqttMessage& m, const QString& command, bool ok, const QString& reason);

    struct Asked {
        MqttMessage message;
        QString command;
    };

    ConsoleCommandQueue& commands_;
    ConsoleStateWatch& state_;
    MqttClient& client_;
    MqttTopics topics_;
    QJsonObject last_;
    QHash<quint32, Asked> asked_;   // accepted commands from the bus, by id
};
