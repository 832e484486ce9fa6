// The client on a real Mosquitto: messages both ways with MQTT 5 correlation data,
// a wrong password as one line and no more tries, the broker killed and started
// again with the subscriptions made anew.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "SpinUntil.h"

#include "MosquittoBroker.h"
#include "TestSimulator.h"
#include "mqtt/MqttClient.h"

namespace {

MqttClient::Options optionsFor(const QString& url)
{
    MqttClient::Options o;
    o.url = *MqttUrl::parse(url).url;
    return o;
}

struct Seen {
    std::vector<MqttMessage> messages;
    QStringList notices;
    int connects = 0;
    int disconnects = 0;

    void watch(MqttClient& c)
    {
        QObject::connect(&c, &MqttClient::messageReceived, [this](const MqttMessage& m) { messages.push_back(m); });
        QObject::connect(&c, &MqttClient::notice, [this](const QString& l) { notices << l; });
        QObject::connect(&c, &MqttClient::connected, [this] { ++connects; });
        QObject::connect(&c, &MqttClient::disconnected, [this] { ++disconnects; });
    }
};

class MqttClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (MosquittoBroker::program().isEmpty())
            GTEST_SKIP() << "mosquitto is not installed";
    }
};

TEST_F(MqttClientTest, MessagesBothWaysWithCorrelationData)
{
    MosquittoBroker broker;
    MqttClient a(optionsFor(broker.url(QStringLiteral("t"))));
    MqttClient b(optionsFor(broker.url(QStringLiteral("t"))));
    Seen seenA, seenB;
    seenA.watch(a);
    seenB.watch(b);
    b.subscribe(QStringLiteral("fd630/t/#"));
    a.start();
    b.start();
    ASSERT_TRUE(spinUntil([&] { return seenA.connects == 1 && seenB.connects == 1; }));
    // The subscription is made once connected: it is in place when b hears its own message
    // (one connection keeps its order), and only then can a's unretained one reach b.
    ASSERT_TRUE(b.publish(QStringLiteral("fd630/t/probe"), "p", 1, false));
    ASSERT_TRUE(spinUntil([&] { return !seenB.messages.empty(); }));
    seenB.messages.clear();
    ASSERT_TRUE(a.publish(QStringLiteral("fd630/t/state"), "{\"x\":1}", 1, true));
    ASSERT_TRUE(a.publish(QStringLiteral("fd630/t/reply"), "駅前", 1, false, QByteArray("id-7")));
    ASSERT_TRUE(spinUntil([&] { return seenB.messages.size() == 2; }));
    EXPECT_EQ(seenB.messages[0].topic, QStringLiteral("fd630/t/state"));
    EXPECT_EQ(seenB.messages[1].payload, QByteArray("駅前"));
    EXPECT_EQ(seenB.messages[1].correlationData, QByteArray("id-7"));

    // A late subscriber gets the retained state with the flag; it names the broker by a
    // host name, looked up before the connection.
    MqttClient c(optionsFor(broker.url(QStringLiteral("t")).replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"))));
    Seen seenC;
    seenC.watch(c);
    c.subscribe(QStringLiteral("fd630/t/state"));
    c.start();
    ASSERT_TRUE(spinUntil([&] { return seenC.messages.size() == 1; }));
    EXPECT_TRUE(seenC.messages[0].retained);
    EXPECT_TRUE(seenA.notices.isEmpty()) << seenA.notices.join(u'\n').toStdString();
}

// A broker's name is looked up off the window's thread: start returns at once, and a
// name no one knows is one line.
TEST_F(MqttClientTest, ANameNotFoundIsOneLineAndNeverHoldsTheCaller)
{
    MqttClient::Options o = optionsFor(QStringLiteral("mqtt://no-such-host.invalid/t"));
    o.reconnect = false;
    MqttClient client(o);
    Seen seen;
    seen.watch(client);
    client.start();
    EXPECT_TRUE(seen.notices.isEmpty());
    ASSERT_TRUE(spinUntil([&] { return !seen.notices.isEmpty(); }, 60000));
    ASSERT_EQ(seen.notices.size(), 1);
    EXPECT_TRUE(seen.notices[0].contains(QStringLiteral("cannot reach mqtt://no-such-host.invalid:1883/t (")))
        << seen.notices[0].toStdString();
    EXPECT_FALSE(client.isConnected());
}

TEST_F(MqttClientTest, WrongPasswordIsOneLineAndNoMoreTries)
{
    MosquittoBroker broker(QStringLiteral("driver"), QStringLiteral("right"));
    FakeSequenceTimer timer;
    MqttClient wrong(optionsFor(broker.url(QStringLiteral("t"), QStringLiteral("driver:wrong"))), &timer);
    Seen seen;
    seen.watch(wrong);
    wrong.start();
    ASSERT_TRUE(spinUntil([&] { return !seen.notices.isEmpty(); }));
    spinUntil([] { return false; }, 300);   // nothing more comes
    ASSERT_EQ(seen.notices.size(), 1);
    EXPECT_TRUE(seen.notices[0].contains(QStringLiteral("refused"))) << seen.notices[0].toStdString();
    EXPECT_TRUE(seen.notices[0].contains(QStringLiteral("going on without it")));
    EXPECT_FALSE(seen.notices[0].contains(QStringLiteral("wrong")));   // the password is never shown
    EXPECT_TRUE(timer.pending.empty());
    EXPECT_EQ(seen.connects, 0);

    MqttClient right(optionsFor(broker.url(QStringLiteral("t"), QStringLiteral("driver:right"))), &timer);
    Seen ok;
    ok.watch(right);
    right.start();
    EXPECT_TRUE(spinUntil([&] { return ok.connects == 1; }));
}

TEST_F(MqttClientTest, ReconnectsAfterTheBrokerComesBackAndSubscribesAgain)
{
    MosquittoBroker broker;
    FakeSequenceTimer timer;
    MqttClient c(optionsFor(broker.url(QStringLiteral("t"))), &timer);
    Seen seen;
    seen.watch(c);
    c.subscribe(QStringLiteral("fd630/t/command"));
    c.start();
    ASSERT_TRUE(spinUntil([&] { return seen.connects == 1; }));

    broker.stop();
    ASSERT_TRUE(spinUntil([&] { return seen.disconnects == 1; }));
    EXPECT_FALSE(c.isConnected());
    EXPECT_FALSE(c.publish(QStringLiteral("fd630/t/state"), "x", 1, true));
    ASSERT_EQ(timer.pending.size(), 1u);
    EXPECT_EQ(timer.pending[0].first, MqttReconnect::kFirstMs);
    // Tries while the broker is away fail and wait longer each time.
    timer.fireAll();
    ASSERT_TRUE(spinUntil([&] { return timer.pending.size() == 1; }));
    EXPECT_EQ(timer.pending[0].first, 2 * MqttReconnect::kFirstMs);

    ASSERT_TRUE(broker.start());
    timer.fireAll();
    ASSERT_TRUE(spinUntil([&] { return seen.connects == 2; }));
    EXPECT_EQ(seen.notices.size(), 2);   // lost, connected again
    // Subscribed again once it hears its own message there.
    ASSERT_TRUE(c.publish(QStringLiteral("fd630/t/command"), "probe", 1, false));
    ASSERT_TRUE(spinUntil([&] { return seen.messages.size() == 1; }));
    seen.messages.clear();
    MqttClient other(optionsFor(broker.url(QStringLiteral("t"))));
    Seen o;
    o.watch(other);
    other.start();
    ASSERT_TRUE(spinUntil([&] { return o.connects == 1; }));
    other.publish(QStringLiteral("fd630/t/command"), "next", 1, false);
    EXPECT_TRUE(spinUntil([&] { return seen.messages.size() == 1; }));
}

} // namespace
