#pragma once
// One connection to an MQTT broker through libmosquitto, run on the Qt event loop
// of the thread that owns it: the socket is watched by QSocketNotifiers, the keep-
// alive by a timer, so every callback and signal comes on that thread and the
// console's objects need no locks. Subscriptions are made again after each
// reconnect; the last will is registered with every connection.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "mqtt/MqttReconnect.h"
#include "mqtt/MqttUrl.h"

struct mosquitto;
struct mosquitto_message;
class QSocketNotifier;
class SequenceTimer;

struct MqttMessage {
    QString topic;
    QByteArray payload;
    bool retained = false;
    // MQTT 5: where and with what an answer is wanted; empty when not asked for.
    QString responseTopic;
    QByteArray correlationData;
};

class MqttClient : public QObject {
    Q_OBJECT
public:
    struct Will {
        QString topic;
        QByteArray payload;
        int qos = 1;
        bool retain = true;
    };
    struct Options {
        MqttUrl url;
        std::optional<Will> will;
        int keepAliveSeconds = 10;
        QString name = QStringLiteral("mqtt");   // starts each message line
        bool reconnect = true;   // false: one attempt, a failure is final (a command-line tool)
    };

    // `timer` times the reconnection attempts (real timers when null).
    explicit MqttClient(Options options, SequenceTimer* timer = nullptr, QObject* parent = nullptr);
    ~MqttClient() override;

    // Connects and keeps reconnecting until destroyed or refused for good.
    void start();
    void subscribe(const QString& filter, int qos = 1);

    // Sends now when connected; false (nothing kept) otherwise. MQTT 5 properties:
    // the correlation data of an answer, or the topic an answer is wanted on.
    bool publish(const QString& topic, const QByteArray& payload, int qos, bool retain,
                 const QByteArray& correlationData = {}, const QString& responseTopic = {});

    bool isConnected() const { return connected_; }
    const Options& options() const { return opt_; }

Q_SIGNALS:
    void connected();
    void disconnected();
    void messageReceived(const MqttMessage& message);
    // One line for the user: the broker is away, back, or refuses us for good.
    void notice(const QString& line);

private:
    friend struct MqttCallbacks;

    void attempt();
    void connectNow();
    void attemptFailed(const QString& why);
    void watchSocket();
    void afterLoop(int rc);
    void dropConnection();
    void updateWriteWatch();
    void connectedAck(int reasonCode);
    void message(const mosquitto_message& m, const QString& responseTopic, const QByteArray& correlation);
    void say(const QString& line);

    Options opt_;
    std::unique_ptr<SequenceTimer> ownTimer_;
    MqttReconnect reconnect_;
    mosquitto* mosq_ = nullptr;
    QSocketNotifier* readWatch_ = nullptr;
    QSocketNotifier* writeWatch_ = nullptr;
    QTimer misc_;
    std::vector<std::pair<QString, int>> subscriptions_;
    int lookup_ = -1;            // the broker's name being looked up
    bool connected_ = false;
    bool lost_ = false;          // the connection ended inside a libmosquitto call
    bool refused_ = false;       // the broker refused us: no retrying will help
    bool everConnected_ = false;
    QString refusal_;            // why the broker refused the last attempt
    bool justConnected_ = false;
    std::vector<MqttMessage> received_;   // in the last call of the library
};
