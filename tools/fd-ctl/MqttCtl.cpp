/*
 * Carries out one request over MQTT and returns its exit status. run() sets up the handlers and
 * subscriptions, starts the client from the event loop and stays in exec() until a handler calls
 * finish(). Incoming messages update the shared locals online and state, and act() then does what
 * the requested kind allows, so the two may arrive in either order. The handlers hold run()'s
 * locals by reference, so none of them may be called after it returns.
 */
#include "MqttCtl.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimer>
#include <cstdio>

#include "CtlOutput.h"
#include "console/ConsoleState.h"
#include "mqtt/MqttClient.h"
#include "mqtt/MqttTopics.h"

// Its own names: in a batch build this file shares its unit with main.cpp.
namespace MqttCtl {
namespace {

using namespace CtlOutput;

// How long the broker has to answer whether a simulator leads the bus.
constexpr int kOnlineWaitMs = 3000;

// Stop 12 named X gives "12 X", or {"stop_name":"X","stop_number":12} as JSON.
QString stopLine(int number, const QString& name, bool json)
{
    if (!json)
        return QStringLiteral("%1 %2").arg(number).arg(name);
    QJsonObject o;
    o[QStringLiteral("stop_number")] = number;
    o[QStringLiteral("stop_name")] = name;
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

int run(const CtlArguments& a)
{
    const MqttUrl& url = *a.mqtt;
    const MqttTopics topics(url.bus);
    MqttClient::Options options;
    options.url = url;
    options.name = QStringLiteral("mqtt");
    options.reconnect = false;
    MqttClient client(options);
    // Answers to this run alone.
    const QString answers = topics.reply() + QStringLiteral("/fd-ctl-%1-%2")
                                                 .arg(QCoreApplication::applicationPid())
                                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    int exitCode = kFailed;
    // Stores the code for run() to return, as the result of exec() is not used. exit() only asks
    // the loop to end: the calling handler runs on, so it has to return by itself.
    const auto finish = [&exitCode](int code) {
        exitCode = code;
        QCoreApplication::exit(code);
    };
    bool online = false;
    bool sent = false;
    // -1 until a state has been handled while the simulator was online; the Online handler also
    // uses it to judge how a watch ended.
    int lastStop = -1;
    std::optional<ConsoleState> state;

    // What to do once the simulator is known to lead the bus, and again at each state.
    const auto act = [&] {
        // A state that comes too early is not lost: its handler has stored it, and the online
        // message calls act() again.
        if (!online)
            return;
        switch (a.kind) {
        case CtlArguments::Kind::Console:
            // act() runs again at each online message, and the command must go out only once.
            if (!sent) {
                sent = true;
                client.publish(topics.command(), a.command->text().toUtf8(), 1, false, QByteArray("fd-ctl"), answers);
            }
            return;
        case CtlArguments::Kind::State:
            if (state) {
                printState(*state, a.json);
                finish(kOk);
            }
            return;
        case CtlArguments::Kind::WaitStop:
            // Looks at the first state as well as later ones, so a stop that is already on the
            // panel ends the wait at once.
            if (state && state->stopNumber == a.stop)
                finish(kOk);
            return;
        case CtlArguments::Kind::Watch:
            // States also arrive for other changes, so a stop is printed only when its number
            // differs from the last one. A 0 is not printed but is remembered: 5, 5, 0, 5 prints
            // stop 5 twice.
            if (state && state->stopNumber > 0 && state->stopNumber != lastStop)
                out(stopLine(state->stopNumber, state->stopName, a.json));
            if (state)
                lastStop = state->stopNumber;
            return;
        default:
            return;
        }
    };

    QObject::connect(&client, &MqttClient::notice, [&](const QString& line) {
        err(line);
        finish(kFailed);
    });
    QObject::connect(&client, &MqttClient::connected, [&] {
        // The wait counts from the connection, not from the start, so a slow connect does not use
        // it up.
        QTimer::singleShot(kOnlineWaitMs, &client, [&] {
            if (!online) {
                err(QStringLiteral("no simulator leads %1 (nothing on %2)").arg(url.display(), topics.online()));
                finish(kFailed);
            }
        });
    });
    QObject::connect(&client, &MqttClient::messageReceived, [&](const MqttMessage& m) {
        // The topic holds the process id and a random number, which keeps the answers to another
        // fd-ctl apart from ours.
        if (m.topic == answers) {
            const std::optional<QJsonObject> r = MqttPayload::readObject(m.payload);
            if (!r)
                return;
            if (r->value(QStringLiteral("ok")).toBool()) {
                finish(kOk);
            } else {
                err(r->value(QStringLiteral("reason")).toString());
                finish(kFailed);
            }
            return;
        }
        switch (topics.kindOf(m.topic)) {
        case MqttTopics::Kind::Online:
            online = m.payload == MqttPayload::kOnline;
            if (!online) {
                // After a sent command or during a watch this means the simulator went away;
                // otherwise none was there to begin with.
                const bool ended = a.kind == CtlArguments::Kind::Watch || sent;
                err(ended ? QStringLiteral("the simulator has ended")
                          : QStringLiteral("no simulator leads %1 (%2 is 0)").arg(url.display(), topics.online()));
                // A watch that has followed at least one state ends well with the simulator; a
                // watch that never saw one has failed.
                finish(a.kind == CtlArguments::Kind::Watch && lastStop >= 0 ? kOk : kFailed);
                return;
            }
            act();
            return;
        case MqttTopics::Kind::State:
            if (const std::optional<QJsonObject> o = MqttPayload::readObject(m.payload)) {
                state = ConsoleState::fromVariantMap(o->toVariantMap());
                act();
            }
            return;
        default:
            return;
        }
    });
    // Each kind listens only to what can finish it: a command to its answer, the others to the
    // state.
    client.subscribe(topics.online(), 1);
    if (a.kind == CtlArguments::Kind::Console)
        client.subscribe(answers, 1);
    else
        client.subscribe(topics.state(), 1);
    // The time counts from here, so it includes connecting to the broker.
    if (a.kind == CtlArguments::Kind::Console && a.timeoutSeconds) {
        QTimer::singleShot(int(*a.timeoutSeconds * 1000), &client, [&] {
            err(QStringLiteral("the command had not run within %1 s (it still waits: fd-ctl cancel drops it)")
                    .arg(*a.timeoutSeconds));
            finish(kFailed);
        });
    }
    if (a.kind == CtlArguments::Kind::WaitStop && a.timeoutSeconds) {
        QTimer::singleShot(int(*a.timeoutSeconds * 1000), &client, [&] {
            err(QStringLiteral("stop %1 was not reached within %2 s").arg(a.stop).arg(*a.timeoutSeconds));
            finish(kFailed);
        });
    }
    // Started from the event loop: a broker that refuses at once is told inside start, and
    // an exit asked for before exec runs would be lost (fd-ctl would then wait for good).
    QTimer::singleShot(0, &client, [&] { client.start(); });
    QCoreApplication::exec();
    return exitCode;
}

} // namespace MqttCtl
