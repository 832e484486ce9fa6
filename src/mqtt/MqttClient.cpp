/*
 * Runs a libmosquitto client from Qt's event loop, without the library's loop thread. attempt()
 * resolves the host and connectNow() makes a client; socket notifiers and a one-second timer then
 * drive the library. Its callbacks leave flags and messages behind, from which afterLoop() emits
 * the signals or drops the connection. A client handle serves one attempt and is destroyed by
 * dropConnection(), while the subscriptions are kept and sent again on the next connection.
 */
#include "mqtt/MqttClient.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

void initLibrary()
{
    // The library's own set-up (its TLS and random source), once per process.
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QString text(const char* s)
{
    return QString::fromUtf8(s ? s : "");
}

// Separates refusals that another try would not cure from passing ones: connectedAck() gives up on
// the first kind, and afterLoop() may have the second tried again.
bool isAuthRefusal(int reasonCode)
{
    // MQTT 5 reason codes, and the 3.1.1 return codes libmosquitto passes through.
    return reasonCode == MQTT_RC_BAD_USERNAME_OR_PASSWORD || reasonCode == MQTT_RC_NOT_AUTHORIZED ||
           reasonCode == MQTT_RC_BANNED || reasonCode == 4 || reasonCode == 5;
}

} // namespace

// The plain functions the library calls; self is the MqttClient given to mosquitto_new(). They run
// inside library calls, so none of them may destroy the client handle.
struct MqttCallbacks {
    static void connect(mosquitto*, void* self, int rc, int, const mosquitto_property*)
    {
        static_cast<MqttClient*>(self)->connectedAck(rc);
    }
    static void disconnect(mosquitto*, void* self, int, const mosquitto_property*)
    {
        // Only marked here, since dropConnection() would destroy the handle the library is still
        // using. afterLoop() acts on the flag once the loop call has returned.
        static_cast<MqttClient*>(self)->lost_ = true;
    }
    static void message(mosquitto*, void* self, const mosquitto_message* m, const mosquitto_property* props)
    {
        QString responseTopic;
        QByteArray correlation;
        char* topic = nullptr;
        // The library hands out a copy that has to be freed here. Without the property the call
        // gives null and responseTopic stays empty; the correlation data below works the same way.
        if (mosquitto_property_read_string(props, MQTT_PROP_RESPONSE_TOPIC, &topic, false)) {
            responseTopic = QString::fromUtf8(topic);
            free(topic);
        }
        void* data = nullptr;
        uint16_t length = 0;
        if (mosquitto_property_read_binary(props, MQTT_PROP_CORRELATION_DATA, &data, &length, false)) {
            correlation = QByteArray(static_cast<const char*>(data), length);
            free(data);
        }
        static_cast<MqttClient*>(self)->message(*m, responseTopic, correlation);
    }
};

// Without a timer from outside, the initialiser of reconnect_ dereferences ownTimer_, so ownTimer_
// must be declared before it: members are built in the order of declaration.
MqttClient::MqttClient(Options options, SequenceTimer* timer, QObject* parent)
    : QObject(parent),
      opt_(std::move(options)),
      ownTimer_(timer ? nullptr : std::make_unique<SequenceTimer>()),
      reconnect_(timer ? *timer : *ownTimer_, this, [this] { attempt(); })
{
    initLibrary();
    // libmosquitto wants mosquitto_loop_misc() about once a second to send its pings and to notice
    // a broker gone silent. The timer runs from watchSocket() until dropConnection().
    misc_.setInterval(1000);
    connect(&misc_, &QTimer::timeout, this, [this] {
        if (mosq_)
            afterLoop(mosquitto_loop_misc(mosq_));
    });
}

MqttClient::~MqttClient()
{
    if (lookup_ >= 0)
        QHostInfo::abortHostLookup(lookup_);
    reconnect_.stop();
    if (mosq_ && connected_) {
        // A clean goodbye: the broker then drops the last will, so the online flag
        // is written by us rather than by the will.
        mosquitto_disconnect(mosq_);
    }
    dropConnection();
}

void MqttClient::start()
{
    reconnect_.start();
}

void MqttClient::subscribe(const QString& filter, int qos)
{
    // Remembered even when there is no connection yet: each client starts with a clean session, so
    // connectedAck() has to send the whole list after every connection.
    subscriptions_.emplace_back(filter, qos);
    if (connected_)
        mosquitto_subscribe_v5(mosq_, nullptr, filter.toUtf8().constData(), qos, 0, nullptr);
    updateWriteWatch();
}

// Nothing is kept for later: without an acknowledged connection the message is not sent and the
// result is false. True means that the library accepted the message, not that the broker has it.
bool MqttClient::publish(const QString& topic, const QByteArray& payload, int qos, bool retain,
                         const QByteArray& correlationData, const QString& responseTopic)
{
    if (!connected_ || !mosq_)
        return false;
    mosquitto_property* props = nullptr;
    // Binary data in an MQTT 5 property has a 16-bit length, so anything longer is cut to 65535
    // bytes. A bare cast would turn 65536 into 0.
    if (!correlationData.isEmpty())
        mosquitto_property_add_binary(&props, MQTT_PROP_CORRELATION_DATA, correlationData.constData(),
                                      uint16_t(std::min<qsizetype>(correlationData.size(), 65535)));
    if (!responseTopic.isEmpty())
        mosquitto_property_add_string(&props, MQTT_PROP_RESPONSE_TOPIC, responseTopic.toUtf8().constData());
    const int rc = mosquitto_publish_v5(mosq_, nullptr, topic.toUtf8().constData(), int(payload.size()),
                                        payload.constData(), qos, retain, props);
    mosquitto_property_free_all(&props);
    updateWriteWatch();
    return rc == MOSQ_ERR_SUCCESS;
}

void MqttClient::say(const QString& line)
{
    Q_EMIT notice(opt_.name + QStringLiteral(": ") + line);
}

void MqttClient::attempt()
{
    dropConnection();
    // A broker's name is looked up off the window's thread first: a name server that is
    // slow or out of reach would otherwise stop the program at every try. libmosquitto
    // is still given the name (a TLS certificate is checked against it).
    const QString& host = opt_.url.host;
    // A host written as a numeric address parses here and needs no lookup.
    if (!QHostAddress(host).isNull()) {
        connectNow();
        return;
    }
    lookup_ = QHostInfo::lookupHost(host, this, [this](const QHostInfo& info) {
        // -1 means that no lookup is running; the destructor aborts one that is.
        lookup_ = -1;
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
            attemptFailed(info.errorString());
        else
            connectNow();
    });
}

// Handles a failed lookup or a connection that could not be started. Failures after that come
// through afterLoop().
void MqttClient::attemptFailed(const QString& why)
{
    const MqttUrl& u = opt_.url;
    dropConnection();
    if (!opt_.reconnect) {
        reconnect_.stop();
        say(QStringLiteral("cannot reach %1 (%2)").arg(u.display(), why));
    } else if (reconnect_.lost()) {
        say(QStringLiteral("cannot reach %1 (%2); trying again").arg(u.display(), why));
    }
}

void MqttClient::connectNow()
{
    const MqttUrl& u = opt_.url;
    // A null id is allowed only with the clean session asked for by the second argument; the
    // library then makes up an id. The last argument comes back as self in MqttCallbacks.
    mosq_ = mosquitto_new(nullptr, true, this);
    if (!mosq_) {
        say(QStringLiteral("cannot make a client (out of memory)"));
        reconnect_.stop();
        return;
    }
    // Everything is set before mosquitto_connect_async(): the protocol version, the login and the
    // will are part of the CONNECT packet and cannot be added afterwards.
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_v5_callback_set(mosq_, &MqttCallbacks::connect);
    mosquitto_disconnect_v5_callback_set(mosq_, &MqttCallbacks::disconnect);
    mosquitto_message_v5_callback_set(mosq_, &MqttCallbacks::message);
    // hasPassword tells an empty password from none at all; for none, null is passed.
    if (!u.user.isEmpty())
        mosquitto_username_pw_set(mosq_, u.user.toUtf8().constData(),
                                  u.hasPassword ? u.password.toUtf8().constData() : nullptr);
    if (u.tls) {
        int rc = MOSQ_ERR_SUCCESS;
        if (u.caFile.isEmpty()) {
            mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
            rc = mosquitto_tls_set(mosq_, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr);
        } else {
            rc = mosquitto_tls_set(mosq_, u.caFile.toLocal8Bit().constData(), nullptr, nullptr, nullptr, nullptr);
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            say(QStringLiteral("TLS: %1 (%2)").arg(text(mosquitto_strerror(rc)),
                                                   u.caFile.isEmpty() ? QStringLiteral("/etc/ssl/certs") : u.caFile));
            // A failed TLS set-up is final, like a refused login: an unreadable CA file is
            // reported once instead of at every try.
            refused_ = true;
            reconnect_.refusedForGood();
            dropConnection();
            return;
        }
    }
    if (opt_.will) {
        const QByteArray topic = opt_.will->topic.toUtf8();
        mosquitto_will_set_v5(mosq_, topic.constData(), int(opt_.will->payload.size()), opt_.will->payload.constData(),
                              opt_.will->qos, opt_.will->retain, nullptr);
    }
    // Returns before the broker has answered. connected_ becomes true only in connectedAck(), once
    // the notifiers have carried the handshake.
    const int rc = mosquitto_connect_async(mosq_, u.host.toUtf8().constData(), u.port, opt_.keepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        // The reason is turned into text before attemptFailed() destroys the client, which could
        // change errno.
        attemptFailed(rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(strerror(errno)) : text(mosquitto_strerror(rc)));
        return;
    }
    watchSocket();
}

void MqttClient::watchSocket()
{
    const int fd = mosquitto_socket(mosq_);
    if (fd < 0)
        return;
    readWatch_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(readWatch_, &QSocketNotifier::activated, this, [this, fd] {
        if (!mosq_)
            return;
        // Acknowledged at once rather than up to 40 ms later: a broker that holds small
        // packets back until the last is acknowledged (Nagle, its default) then sends
        // the next command or state without waiting.
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        const int rc = mosquitto_loop_read(mosq_, 1);
        // TCP_QUICKACK does not last, as the kernel may go back to delayed acknowledgements, so it
        // is set again after the read. The read may also have closed the socket, hence the check
        // that the client still has this descriptor.
        if (mosq_ && mosquitto_socket(mosq_) == fd)
            setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        afterLoop(rc);
    });
    writeWatch_ = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(writeWatch_, &QSocketNotifier::activated, this, [this] {
        if (mosq_)
            afterLoop(mosquitto_loop_write(mosq_, 1));
    });
    updateWriteWatch();
    misc_.start();
}

// A socket is writable nearly all the time, so a notifier left on would fire without pause. It is
// enabled only while the library has bytes waiting, and anything that may queue a packet must call
// this afterwards.
void MqttClient::updateWriteWatch()
{
    if (writeWatch_ && mosq_)
        writeWatch_->setEnabled(mosquitto_want_write(mosq_));
}

// Takes the result of each mosquitto_loop call. Messages are delivered before a loss is handled,
// so those that came in the same read as the end of the connection still arrive.
void MqttClient::afterLoop(int rc)
{
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN)
        lost_ = true;
    // MOSQ_ERR_NO_CONN counts as a loss only when the client has no socket left.
    if (rc == MOSQ_ERR_NO_CONN && mosq_ && mosquitto_socket(mosq_) < 0)
        lost_ = true;
    // What the library's callbacks saw is passed on only now, outside the library:
    // a receiver may publish, or run the console, without reentering it.
    if (std::exchange(justConnected_, false) && !lost_)
        Q_EMIT connected();
    // Emptied before the signals go out, so that a receiver which leads back into afterLoop() does
    // not get the same messages twice.
    const std::vector<MqttMessage> received = std::exchange(received_, {});
    for (const MqttMessage& m : received)
        Q_EMIT messageReceived(m);
    if (!lost_) {
        updateWriteWatch();
        return;
    }
    // Saved now because dropConnection() clears connected_, and both the signal and the wording of
    // the notice depend on it.
    const bool wasConnected = connected_;
    QString why;
    if (rc == MOSQ_ERR_ERRNO)
        why = QString::fromLocal8Bit(strerror(errno));
    else if (rc != MOSQ_ERR_SUCCESS)
        why = text(mosquitto_strerror(rc));
    // The broker's own reason says more than the loop's error code. It is taken out, or the next
    // failure would repeat it.
    if (!refusal_.isEmpty())
        why = std::exchange(refusal_, QString());
    dropConnection();
    if (wasConnected)
        Q_EMIT disconnected();
    // The final refusal has already been reported and passed to reconnect_, so neither a notice
    // nor a try follows.
    if (refused_)
        return;
    if (!opt_.reconnect) {
        reconnect_.stop();
        const QString because = why.isEmpty() ? QString() : QStringLiteral(" (") + why + u')';
        say(wasConnected ? QStringLiteral("lost the broker %1%2").arg(opt_.url.display(), because)
                         : QStringLiteral("cannot reach %1%2").arg(opt_.url.display(), because));
        return;
    }
    if (reconnect_.lost()) {
        if (wasConnected)
            say(QStringLiteral("lost the broker %1%2; reconnecting")
                    .arg(opt_.url.display(), why.isEmpty() ? QString() : QStringLiteral(" (") + why + u')'));
        else
            say(QStringLiteral("cannot reach %1%2; trying again")
                    .arg(opt_.url.display(), why.isEmpty() ? QString() : QStringLiteral(" (") + why + u')'));
    }
}

void MqttClient::connectedAck(int reasonCode)
{
    if (reasonCode != 0) {
        const QString why = text(mosquitto_reason_string(reasonCode));
        if (isAuthRefusal(reasonCode)) {
            refused_ = true;
            reconnect_.refusedForGood();
            say(QStringLiteral("the broker %1 refused the connection (%2)%3")
                    .arg(opt_.url.display(), why,
                         opt_.reconnect ? QStringLiteral("; going on without it") : QString()));
        } else {
            // Kept for afterLoop(), which puts it into the notice after the loop call has
            // returned.
            refusal_ = QStringLiteral("refused: ") + why;
        }
        lost_ = true;
        return;
    }
    connected_ = true;
    reconnect_.connected();
    // Only a return of the broker is announced here; the first connection is told by connected()
    // alone.
    if (everConnected_)
        say(QStringLiteral("connected again to %1").arg(opt_.url.display()));
    everConnected_ = true;
    for (const auto& [filter, qos] : subscriptions_)
        mosquitto_subscribe_v5(mosq_, nullptr, filter.toUtf8().constData(), qos, 0, nullptr);
    // Set after the subscriptions are handed over, so what a receiver of connected() publishes
    // comes behind them.
    justConnected_ = true;
}

void MqttClient::message(const mosquitto_message& m, const QString& responseTopic, const QByteArray& correlation)
{
    MqttMessage msg;
    msg.topic = QString::fromUtf8(m.topic);
    // Copied, because the library frees the payload when the callback returns, while the message
    // waits in received_ for afterLoop().
    msg.payload = QByteArray(static_cast<const char*>(m.payload), m.payloadlen);
    msg.retained = m.retain;
    msg.responseTopic = responseTopic;
    msg.correlationData = correlation;
    received_.push_back(std::move(msg));
}

// Works in any state, also without a client. refused_ and everConnected_ are left alone, as they
// hold beyond a single connection.
void MqttClient::dropConnection()
{
    misc_.stop();
    // The socket is closed below; its number may come back with the next one.
    for (QSocketNotifier* n : {readWatch_, writeWatch_})
        if (n) {
            // Disabled at once but deleted later: this can run inside the notifier's own activated
            // signal, where a direct delete would destroy the sender.
            n->setEnabled(false);
            n->deleteLater();
        }
    readWatch_ = nullptr;
    writeWatch_ = nullptr;
    if (mosq_)
        mosquitto_destroy(mosq_);
    mosq_ = nullptr;
    connected_ = false;
    lost_ = false;
    justConnected_ = false;
}
