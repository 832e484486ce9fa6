// A leader and a follower on a real Mosquitto, in one process: commands in with their
// replies (MQTT 5 response topic, else the reply topic), the retained state and
// the events, and the follower's panel drawn as the leader's.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "SpinUntil.h"

#include "MosquittoBroker.h"
#include "TestSimulator.h"
#include "console/ConsoleCommandQueue.h"
#include "console/ConsoleStateWatch.h"
#include "console/frmCtl.h"
#include "core/DataIo.h"
#include "core/Hy3File.h"
#include "mqtt/AnnouncementTap.h"
#include "mqtt/MqttFollower.h"
#include "mqtt/MqttLeader.h"
#include "panel/Form1.h"
#include "settings/SettingsStore.h"

namespace {

// The url must be one that MqttUrl::parse() accepts, since its result is used unchecked. Only the
// leader gets a will, which the broker publishes when that client's connection is lost.
MqttClient::Options optionsFor(const QString& url, bool leader = false)
{
    MqttClient::Options o;
    o.url = *MqttUrl::parse(url).url;
    if (leader)
        o.will = MqttLeader::willFor(MqttTopics(o.url.bus));
    return o;
}

// Empty or unreadable bytes give an empty object, whose fields read as 0, false or an empty text.
// The waits below can therefore ask for a field before the first message has come.
QJsonObject json(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// Everything a bystander reads on the bus.
struct Listener {
    MqttClient client;
    std::vector<MqttMessage> messages;

    explicit Listener(const QString& url) : client(optionsFor(url))
    {
        // Connected before start(), so that the first messages, the retained ones among them, are
        // recorded too. The lambda keeps this, so a Listener must not be moved.
        QObject::connect(&client, &MqttClient::messageReceived, [this](const MqttMessage& m) { messages.push_back(m); });
        client.subscribe(QStringLiteral("fd630/bus1/#"));
        client.subscribe(QStringLiteral("answers/#"));
        client.start();
    }
    // Payloads stay in order of arrival. The tests compare the count before and after a command to
    // know that a new answer has come.
    std::vector<QByteArray> on(const QString& topic) const
    {
        std::vector<QByteArray> out;
        for (const MqttMessage& m : messages)
            if (m.topic == topic)
                out.push_back(m.payload);
        return out;
    }
    QByteArray last(const QString& topic) const
    {
        const auto all = on(topic);
        return all.empty() ? QByteArray() : all.back();
    }
};

// SetUp() leaves a running leader; a test calls startFollower() when it wants one, early or late.
// Both simulators have a fake timer, so a lamp test on the leader lasts until the test calls
// leaderTimer.fireAll(). No test fires followerTimer: the follower's lamp test ends because the
// leader's state says so.
class MqttBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp() also keeps the test body from running, so the tests can use broker and
        // leader without a check.
        if (MosquittoBroker::program().isEmpty())
            GTEST_SKIP() << "mosquitto is not installed";
        broker = std::make_unique<MosquittoBroker>();
        url = broker->url(QStringLiteral("bus1"));
        std::vector<StopRecord> stops(3);
        // Three stops that differ in name and numbers: the last, i = 2, is 停留所3 with 220 and 320.
        for (int i = 0; i < 3; ++i) {
            stops[std::size_t(i)].Chimei = QStringLiteral("停留所%1").arg(i + 1);
            stops[std::size_t(i)].Data[1] = std::int16_t(200 + 10 * i);
            stops[std::size_t(i)].Data[2] = std::int16_t(300 + 10 * i);
        }
        // The file's name is the route's number: "route 123" finds its stops here, while "route
        // 999" has no file and is refused.
        QFile f(data.filePath(QStringLiteral("123.hy3")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(Hy3File::write(f, stops));
        f.close();
        leaderSim = startTestSimulator(leaderDir.path(), &leaderTimer);
        leaderSim->settings().Text2[0] = data.path();
        leaderClient = std::make_unique<MqttClient>(optionsFor(url, true), &leaderTimer);
        // The clock stands still at 4242, so that the time_ms of a state can be compared exactly.
        commands = std::make_unique<ConsoleCommandQueue>(leaderSim->console(), [] { return qint64(4242); });
        watch = std::make_unique<ConsoleStateWatch>(leaderSim->console(), *commands);
        leader = std::make_unique<MqttLeader>(*commands, *watch, *leaderClient);
        // Started last, when queue, watch and leader are already joined to the client, so nothing
        // that comes with the connection finds them missing. The will has to be in the options by
        // now, because MQTT sends it with the connection request.
        leaderClient->start();
    }

    void startFollower(bool announce = false)
    {
        // The follower has its own settings folder but reads the same route files as the leader; a
        // test that wants it without them changes Text2[0] afterwards.
        followerSim = startTestSimulator(followerDir.path(), &followerTimer);
        followerSim->settings().Text2[0] = data.path();
        followerClient = std::make_unique<MqttClient>(optionsFor(url));
        follower = std::make_unique<MqttFollower>(followerSim->console(), followerSim->data(),
                                                  followerSim->settings(), *followerClient,
                                                  [this](const QString& l) { warnings << l; });
        // Set before the client starts, so the voice is in place for the first announcement.
        if (announce)
            follower->setAnnounce(&followerVoice);
        followerClient->start();
    }

    // Sends a command line and waits for its one answer.
    QJsonObject command(Listener& l, const QByteArray& line, const QString& responseTopic = {})
    {
        const QString answers = responseTopic.isEmpty() ? QStringLiteral("fd630/bus1/reply") : responseTopic;
        // Counted before publishing, so an older answer on the same topic is not taken for this
        // one. Use this only for commands that finish by themselves: an accepted route waits for
        // leaderTimer, which is not fired here, and the wait would run out.
        const std::size_t before = l.on(answers).size();
        EXPECT_TRUE(l.client.publish(QStringLiteral("fd630/bus1/command"), line, 1, false,
                                     responseTopic.isEmpty() ? QByteArray() : QByteArray("c-") + line,
                                     responseTopic));
        EXPECT_TRUE(spinUntil([&] { return l.on(answers).size() > before; })) << line.toStdString();
        return json(l.last(answers));
    }

    // A route's answer comes once its lamp test has ended.
    QJsonObject route(Listener& l, const QByteArray& line, bool follow = false)
    {
        const std::size_t before = l.on(QStringLiteral("fd630/bus1/reply")).size();
        EXPECT_TRUE(l.client.publish(QStringLiteral("fd630/bus1/command"), line, 1, false));
        // Something pending on the timer shows that the leader has taken the command and begun the
        // lamp test. Fired any earlier, fireAll() would find nothing to end, and the answer would
        // not come.
        EXPECT_TRUE(spinUntil([&] { return !leaderTimer.pending.empty(); }));
        if (follow) {
            EXPECT_TRUE(spinUntil([&] { return follower->shown().lampTest; }));
        }
        leaderTimer.fireAll();
        EXPECT_TRUE(spinUntil([&] { return l.on(QStringLiteral("fd630/bus1/reply")).size() > before; }));
        return json(l.last(QStringLiteral("fd630/bus1/reply")));
    }

    // Comparing two of these images compares their pixels, so backlight, clearing and lamp test
    // count as much as the stop shown.
    QImage panelOf(Simulator& s) { return s.panel().grab().toImage(); }

    // Members are destroyed in reverse order: the leader goes before the watch, queue and client
    // it was built on, the simulators before their timers, and the broker last of these.
    std::unique_ptr<MosquittoBroker> broker;
    QString url;
    QTemporaryDir data, leaderDir, followerDir;
    FakeSequenceTimer leaderTimer, followerTimer;
    std::unique_ptr<Simulator> leaderSim, followerSim;
    std::unique_ptr<MqttClient> leaderClient, followerClient;
    std::unique_ptr<ConsoleCommandQueue> commands;
    std::unique_ptr<ConsoleStateWatch> watch;
    std::unique_ptr<MqttLeader> leader;
    std::unique_ptr<MqttFollower> follower;
    QStringList warnings;
    AnnouncementTap followerVoice;
};

TEST_F(MqttBridgeTest, CommandsAnswerOnceRunAndTheStateFollows)
{
    Listener l(url);
    // The leader's "1" shows that it is on the bus; a command published before that could go
    // unheard.
    ASSERT_TRUE(spinUntil([&] { return l.last(QStringLiteral("fd630/bus1/online")) == "1" && l.client.isConnected(); }));
    // Waiting for a state to arrive matters, as stop_number would read 0 from an empty payload
    // too.
    ASSERT_TRUE(spinUntil([&] { return !l.last(QStringLiteral("fd630/bus1/state")).isEmpty(); }));
    EXPECT_EQ(json(l.last(QStringLiteral("fd630/bus1/state")))[QStringLiteral("stop_number")].toInt(), 0);

    // Published directly and not through route(), which would end the lamp test before "next"
    // could be sent into it.
    l.client.publish(QStringLiteral("fd630/bus1/command"), "route 123 2", 1, false);
    ASSERT_TRUE(spinUntil([&] { return !leaderTimer.pending.empty(); }));
    // Sent during the lamp test: waits in line, answered on the response topic asked for.
    l.client.publish(QStringLiteral("fd630/bus1/command"), "next", 1, false, "c-next", QStringLiteral("answers/me"));
    // Both commands count as pending: the route still in its lamp test and the "next" behind it.
    ASSERT_TRUE(spinUntil([&] { return json(l.last(QStringLiteral("fd630/bus1/state")))[QStringLiteral("pending")].toInt() == 2; }));
    EXPECT_TRUE(l.on(QStringLiteral("fd630/bus1/reply")).empty());   // nothing is done yet
    EXPECT_TRUE(l.on(QStringLiteral("answers/me")).empty());

    leaderTimer.fireAll();   // the lamp test ends
    // Commands are answered in the order they were sent, so once the answer to "next" is here, the
    // route's reply must be here as well and is read without another wait.
    ASSERT_TRUE(spinUntil([&] { return !l.on(QStringLiteral("answers/me")).empty(); }));
    EXPECT_EQ(json(l.last(QStringLiteral("fd630/bus1/reply"))),
              json(R"({"command":"route 123 2","ok":true,"reason":""})"));
    EXPECT_EQ(json(l.last(QStringLiteral("answers/me"))), json(R"({"command":"next","ok":true,"reason":""})"));
    // The correlation data has to come back unchanged, since it is how an MQTT 5 client matches an
    // answer to its request.
    for (const MqttMessage& m : l.messages) {
        if (m.topic == QLatin1String("answers/me")) {
            EXPECT_EQ(m.correlationData, QByteArray("c-next"));
        }
    }
    // The state is a message of its own and may come after the replies, hence another wait. "route
    // 123 2" ends at stop 2 and "next" makes it 3.
    ASSERT_TRUE(spinUntil([&] {
        return json(l.last(QStringLiteral("fd630/bus1/state")))[QStringLiteral("stop_number")].toInt() == 3;
    }));
    const QJsonObject s = json(l.last(QStringLiteral("fd630/bus1/state")));
    EXPECT_EQ(s[QStringLiteral("stop_name")].toString(), QStringLiteral("停留所3"));
    EXPECT_EQ(s[QStringLiteral("time_ms")].toInteger(), 4242);

    // Refused: by the console in its own words, or unread.
    QJsonObject r = command(l, "route 999");
    EXPECT_FALSE(r[QStringLiteral("ok")].toBool());
    EXPECT_TRUE(r[QStringLiteral("reason")].toString().startsWith(QStringLiteral("指定した系統のデータがありません")))
        << r[QStringLiteral("reason")].toString().toStdString();
    r = command(l, "route abc");
    EXPECT_FALSE(r[QStringLiteral("ok")].toBool());
    EXPECT_TRUE(r[QStringLiteral("reason")].toString().contains(QStringLiteral("abc")));

    QStringList kinds;
    for (const QByteArray& e : l.on(QStringLiteral("fd630/bus1/event")))
        kinds << json(e)[QStringLiteral("event")].toString();
    // Only the beginning is compared, because the events of "next" follow in the same list.
    EXPECT_TRUE(kinds.join(u' ').startsWith(QStringLiteral("route lamp_test busy stop lamp_test busy")))
        << kinds.join(u' ').toStdString();
    // CurrentIndex counts from 0, so stop number 3 is index 2.
    EXPECT_EQ(leaderSim->data().CurrentIndex, 2);
}

TEST_F(MqttBridgeTest, FollowerDrawsWhatTheLeaderShowsAndCatchesUpLate)
{
    Listener l(url);
    ASSERT_TRUE(spinUntil([&] { return l.client.isConnected() && leaderClient->isConnected(); }));
    // These three commands are done before the follower exists, so it can learn of them only from
    // the retained state.
    route(l, "route 123 1");
    command(l, "next");
    command(l, "backlight on2");
    // Started late: the retained state puts stop 2 on the panel at once, no lamp test.
    // Steps are taken as steps (with their sounds, here none).
    startFollower(true);
    ASSERT_TRUE(spinUntil([&] { return follower->shown().stopNumber == 2; }));
    EXPECT_EQ(followerSim->data().CurrentIndex, 1);
    // shown() says what the follower believes it shows; the images prove that the panel was really
    // drawn so, here with the backlight at on2.
    EXPECT_EQ(panelOf(*followerSim), panelOf(*leaderSim));

    command(l, "back");
    ASSERT_TRUE(spinUntil([&] { return follower->shown().stopNumber == 1; }));
    EXPECT_EQ(panelOf(*followerSim), panelOf(*leaderSim));
    command(l, "clear on");
    ASSERT_TRUE(spinUntil([&] { return follower->shown().cleared; }));
    EXPECT_EQ(panelOf(*followerSim), panelOf(*leaderSim));
    EXPECT_TRUE(command(l, "clear off")[QStringLiteral("ok")].toBool());
    EXPECT_TRUE(command(l, "late-night on")[QStringLiteral("ok")].toBool());
    // The follower's panel during the lamp test, then after it.
    l.client.publish(QStringLiteral("fd630/bus1/command"), "route 123 2", 1, false);
    // The timer is left alone until the panels have been compared, so both are still in the lamp
    // test at this point.
    ASSERT_TRUE(spinUntil([&] { return follower->shown().lampTest; }));
    EXPECT_EQ(panelOf(*followerSim), panelOf(*leaderSim));
    leaderTimer.fireAll();
    // Both conditions are needed: the panels may be compared only when the new stop is reached and
    // the lamp test is over on the follower too.
    ASSERT_TRUE(spinUntil([&] { return follower->shown().stopNumber == 2 && !follower->shown().lampTest; }));
    EXPECT_EQ(panelOf(*followerSim), panelOf(*leaderSim));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

// A missing route file must not hold the follower up: it keeps step with the leader's stop numbers
// and warns a single time, though two states of that route reach it.
TEST_F(MqttBridgeTest, FollowerWithoutTheRouteShowsBlankAndSaysSoOnce)
{
    Listener l(url);
    ASSERT_TRUE(spinUntil([&] { return l.client.isConnected() && leaderClient->isConnected(); }));
    route(l, "route 123 1");
    startFollower();
    // This has to come after startFollower(), which sets the shared folder, and before the wait
    // below, during which the leader's state arrives and the route is looked up.
    followerSim->settings().Text2[0] = followerDir.path();   // its own data folder has no route 123
    ASSERT_TRUE(spinUntil([&] { return follower->shown().stopNumber == 1; }));
    command(l, "next");
    ASSERT_TRUE(spinUntil([&] { return follower->shown().stopNumber == 2; }));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("123.hy3"))) << warnings[0].toStdString();
}

// The leader's speech, heard to its end when the test says so.
class EndingSpeechLog final : public SpeechLog {
public:
    using SpeechLog::SpeechLog;
    void setOnEnded(Ended ended) override { ended_ = std::move(ended); }
    // The callback is called without a check, so end() may be used only after setOnEnded(); in the
    // test below the engine is wrapped first.
    void end() { ended_(true); }

private:
    Ended ended_;
};

// Follows two texts from the leader's engine over the bus to the follower's voice: one heard to
// its end, one cut off. The speech logs show what each engine was told to do, and the events show
// what a bystander reads.
TEST_F(MqttBridgeTest, AnnouncementsAreEventsAndAFollowerSpeaksThem)
{
    Listener l(url);
    std::vector<QString> leaderSaid, followerSaid;
    AnnouncementTap leaderTap;
    leader->tellAnnouncements(leaderTap);
    auto leaderLog = std::make_unique<EndingSpeechLog>(leaderSaid);
    // wrap() takes the engine over, so this reference is the way left to end a text by hand. It is
    // valid only while the wrapped engine lives.
    EndingSpeechLog& leaderVoice = *leaderLog;
    const std::unique_ptr<SpeechEngine> leaderEngine = leaderTap.wrap(std::move(leaderLog));
    const std::unique_ptr<SpeechEngine> followerEngine = followerVoice.wrap(std::make_unique<SpeechLog>(followerSaid));
    ASSERT_TRUE(spinUntil([&] { return l.client.isConnected() && leaderClient->isConnected(); }));
    startFollower(true);
    ASSERT_TRUE(spinUntil([&] { return followerClient->isConnected(); }));
    // Being connected does not yet mean being subscribed, and an announcement sent in between
    // would be missed. The condition is never true, so this waits out its full time.
    spinUntil([] { return false; }, 200);   // the follower's subscriptions are made
    const auto announcements = [&] {
        QStringList events;
        for (const QByteArray& e : l.on(QStringLiteral("fd630/bus1/event")))
            if (json(e)[QStringLiteral("event")] == QLatin1String("announcement"))
                events << QString::fromUtf8(e);
        return events;
    };

    // Heard to its end on the leader: the follower's voice plays its own out.
    leaderEngine->speak(QStringLiteral("次は、停留所2です。"));
    // The follower stops its voice before it speaks, so the log may already end in "stop" while
    // the text has yet to come.
    ASSERT_TRUE(spinUntil([&] { return !followerSaid.empty() && followerSaid.back() != QLatin1String("stop"); }));
    EXPECT_EQ(followerSaid.back(), QStringLiteral("次は、停留所2です。"));
    // The leader's text ends as finished, which gives the second event but must not add a "stop"
    // on the follower.
    leaderVoice.end();
    ASSERT_TRUE(spinUntil([&] { return announcements().size() == 2; }));
    // Cut off on the leader: stopped here too.
    leaderEngine->speak(QStringLiteral("次は、停留所3です。"));
    leaderEngine->stop();
    // Five entries: "stop" and the text for each of the two announcements, then the "stop" for the
    // cut-off.
    ASSERT_TRUE(spinUntil([&] { return followerSaid.size() >= 5; }));
    // A sixth entry, such as a "stop" after the finished text, would have time to arrive here and
    // make the exact comparison fail.
    spinUntil([] { return false; }, 200);   // nothing more comes
    EXPECT_EQ(followerSaid, (std::vector<QString>{QStringLiteral("stop"), QStringLiteral("次は、停留所2です。"),
                                                  QStringLiteral("stop"), QStringLiteral("次は、停留所3です。"),
                                                  QStringLiteral("stop")}));
    // The leader's own log has just one "stop", the one the test asked for; speaking adds none on
    // this side.
    EXPECT_EQ(leaderSaid, (std::vector<QString>{QStringLiteral("次は、停留所2です。"), QStringLiteral("次は、停留所3です。"),
                                                QStringLiteral("stop")}));
    const QStringList events = announcements();
    // Two texts with a start and an end each: events 0 and 1 belong to the first, 2 and 3 to the
    // second.
    ASSERT_EQ(events.size(), 4);
    EXPECT_TRUE(events[0].contains(QStringLiteral("\"on\":true,\"text\":\"次は、停留所2です。\""))) << events[0].toStdString();
    // The raw text is compared, so this relies on the keys standing in alphabetical order: ended,
    // event, on, text.
    EXPECT_TRUE(events[1].contains(QStringLiteral("\"ended\":\"finished\",\"event\":\"announcement\",\"on\":false,"
                                                  "\"text\":\"次は、停留所2です。\"")))
        << events[1].toStdString();
    EXPECT_TRUE(events[3].contains(QStringLiteral("\"ended\":\"cut_off\",\"event\":\"announcement\",\"on\":false,"
                                                  "\"text\":\"次は、停留所3です。\"")))
        << events[3].toStdString();
}

} // namespace
