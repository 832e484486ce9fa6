// The topics of a bus and the payloads on them: command lines in, replies, and
// the events between two states.
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "mqtt/MqttTopics.h"

namespace {

TEST(MqttTopics, NamesAndKindsOfTheBusTopics)
{
    const MqttTopics t(QStringLiteral("bus1"));
    EXPECT_EQ(t.state(), QStringLiteral("fd630/bus1/state"));
    EXPECT_EQ(t.command(), QStringLiteral("fd630/bus1/command"));
    const std::pair<QString, MqttTopics::Kind> cases[] = {
        {QStringLiteral("fd630/bus1/state"), MqttTopics::Kind::State},
        {QStringLiteral("fd630/bus1/event"), MqttTopics::Kind::Event},
        {QStringLiteral("fd630/bus1/command"), MqttTopics::Kind::Command},
        {QStringLiteral("fd630/bus1/reply"), MqttTopics::Kind::Reply},
        {QStringLiteral("fd630/bus1/online"), MqttTopics::Kind::Online},
        {QStringLiteral("fd630/bus2/command"), MqttTopics::Kind::Other},
        {QStringLiteral("fd630/bus1/command/x"), MqttTopics::Kind::Other},
        {QStringLiteral("fd630/bus1"), MqttTopics::Kind::Other},
    };
    for (const auto& [topic, kind] : cases)
        EXPECT_EQ(t.kindOf(topic), kind) << topic.toStdString();
}

TEST(MqttPayload, CommandLinesAsFdCtlTakesThem)
{
    const auto cmd = [](const char* bytes) { return MqttPayload::command(QByteArray(bytes)); };
    auto c = cmd("  route 12 3\n");
    ASSERT_TRUE(c.command);
    EXPECT_EQ(c.command->kind, ConsoleCommand::Kind::Route);
    EXPECT_EQ(c.command->route, QStringLiteral("12"));
    EXPECT_EQ(c.command->section, QStringLiteral("3"));
    EXPECT_EQ(c.text, QStringLiteral("route 12 3"));
    EXPECT_EQ(cmd("next").command->kind, ConsoleCommand::Kind::Next);
    EXPECT_EQ(cmd("clear on").command->on, true);
    EXPECT_EQ(cmd("backlight on2").command->backlight, 2);
}

TEST(MqttPayload, RejectsCommandsWithAReason)
{
    const std::pair<QByteArray, const char*> cases[] = {
        {QByteArray(), "empty"},
        {QByteArray("   "), "empty"},
        {QByteArray("next\nnext"), "one command a message"},
        {QByteArray("\xff\xfe next"), "not UTF-8"},
        {QByteArray(300, 'x'), "longer than 256 bytes"},
        {QByteArray("fly"), "fly"},
        {QByteArray("route abc"), "abc"},
        {QByteArray("end"), "scripts"},
    };
    for (const auto& [payload, words] : cases) {
        const MqttPayload::Command c = MqttPayload::command(payload);
        EXPECT_FALSE(c.command) << payload.toStdString();
        EXPECT_TRUE(c.error.contains(QString::fromUtf8(words))) << c.error.toStdString();
        EXPECT_LE(c.text.size(), 60);   // a reply never echoes a flood
    }
}

TEST(MqttPayload, ReplyBytesAndObjectsReadBack)
{
    EXPECT_EQ(MqttPayload::reply(QStringLiteral("next"), false, QStringLiteral("系統が設定されていません")),
              QByteArray(R"({"command":"next","ok":false,"reason":"系統が設定されていません"})"));
    const std::optional<QJsonObject> back = MqttPayload::readObject(R"({"route":"012","stop_number":3})");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->value(QStringLiteral("route")).toString(), QStringLiteral("012"));
    EXPECT_FALSE(MqttPayload::readObject("[1]"));
    EXPECT_FALSE(MqttPayload::readObject("{"));
    EXPECT_FALSE(MqttPayload::readObject(""));
    EXPECT_EQ(MqttPayload::encode(MqttPayload::announcement(true, QStringLiteral("次は、駅前です。"), 12)),
              QByteArray(R"({"event":"announcement","on":true,"text":"次は、駅前です。","time_ms":12})"));
    EXPECT_EQ(MqttPayload::encode(MqttPayload::announcement(false, QStringLiteral("次は、駅前です。"), 14,
                                                            QStringLiteral("finished"))),
              QByteArray(R"({"ended":"finished","event":"announcement","on":false,"text":"次は、駅前です。","time_ms":14})"));
}

QJsonObject stateOf(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(MqttPayload, EventsBetweenTwoStates)
{
    const QJsonObject none = stateOf(R"({"route":"","section":0,"stop_number":0,"stop_name":"","cleared":false,
        "backlight":"off","late_night":false,"busy":false,"lamp_test":false,"time_ms":7})");
    const QJsonObject lamp = stateOf(R"({"route":"12","section":1,"stop_count":9,"stop_number":0,"stop_name":"",
        "cleared":false,"backlight":"off","late_night":false,"busy":true,"lamp_test":true,"time_ms":7})");
    const QJsonObject first = stateOf(R"({"route":"12","section":1,"stop_count":9,"stop_number":1,
        "stop_name":"駅前","cleared":false,"backlight":"off","late_night":false,"busy":false,"lamp_test":false,
        "time_ms":7})");
    const QJsonObject night = stateOf(R"({"route":"12","section":1,"stop_count":9,"stop_number":1,
        "stop_name":"駅前","cleared":true,"backlight":"on2","late_night":true,"busy":false,"lamp_test":false,
        "time_ms":7})");
    const auto kinds = [](const std::vector<QJsonObject>& events) {
        QStringList k;
        for (const QJsonObject& e : events) {
            EXPECT_EQ(e.value(QStringLiteral("time_ms")).toInteger(), 7);
            k << e.value(QStringLiteral("event")).toString();
        }
        return k.join(u' ');
    };
    EXPECT_EQ(kinds(MqttPayload::events(none, none)), QString());
    EXPECT_EQ(kinds(MqttPayload::events(none, lamp)), QStringLiteral("route lamp_test busy"));
    const auto shown = MqttPayload::events(lamp, first);
    EXPECT_EQ(kinds(shown), QStringLiteral("stop lamp_test busy"));
    EXPECT_EQ(shown[0].value(QStringLiteral("number")).toInt(), 1);
    EXPECT_EQ(shown[0].value(QStringLiteral("name")).toString(), QStringLiteral("駅前"));
    EXPECT_EQ(kinds(MqttPayload::events(first, night)), QStringLiteral("clear backlight late_night"));
}

} // namespace
