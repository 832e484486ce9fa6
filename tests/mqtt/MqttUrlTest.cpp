// The broker address as users write it, and what is refused with which words.
#include <gtest/gtest.h>

#include "mqtt/MqttUrl.h"

namespace {

struct Good {
    const char* text;
    bool tls;
    const char* host;
    int port;
    const char* user;
    const char* password;
    bool hasPassword;
    const char* bus;
};

TEST(MqttUrl, ReadsEveryPart)
{
    const Good cases[] = {
        {"mqtt://localhost/bus1", false, "localhost", 1883, "", "", false, "bus1"},
        {"mqtts://broker.lan/bus1", true, "broker.lan", 8883, "", "", false, "bus1"},
        {"mqtt://127.0.0.1:18830/b", false, "127.0.0.1", 18830, "", "", false, "b"},
        {"mqtt://driver@h/b", false, "h", 1883, "driver", "", false, "b"},
        {"mqtt://driver:s3cret@h:1/b", false, "h", 1, "driver", "s3cret", true, "b"},
        // An empty password is still a password; '@' and ':' in it are percent-encoded.
        {"mqtt://driver:@h/b", false, "h", 1883, "driver", "", true, "b"},
        {"mqtt://dr%40ver:p%3Aw%2Fd@h/b", false, "h", 1883, "dr@ver", "p:w/d", true, "b"},
        {"mqtt://[::1]:1884/b", false, "::1", 1884, "", "", false, "b"},
        {"MQTT://h/%E3%83%90%E3%82%B9", false, "h", 1883, "", "", false, "バス"},
    };
    for (const Good& c : cases) {
        SCOPED_TRACE(c.text);
        const MqttUrl::Parsed p = MqttUrl::parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(p.url) << p.error.toStdString();
        EXPECT_EQ(p.url->tls, c.tls);
        EXPECT_EQ(p.url->host, QString::fromUtf8(c.host));
        EXPECT_EQ(p.url->port, c.port);
        EXPECT_EQ(p.url->user, QString::fromUtf8(c.user));
        EXPECT_EQ(p.url->password, QString::fromUtf8(c.password));
        EXPECT_EQ(p.url->hasPassword, c.hasPassword);
        EXPECT_EQ(p.url->bus, QString::fromUtf8(c.bus));
    }
}

TEST(MqttUrl, RejectsWhatNamesNoBusOrBroker)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/b", "scheme"},
        {"h/b", "scheme"},
        {"mqtt:///b", "no broker host"},
        {"mqtt://h", "names no bus"},
        {"mqtt://h/", "names no bus"},
        {"mqtt://h/a/b", "one topic level"},
        {"mqtt://h/a+", "one topic level"},
        {"mqtt://h/%23", "one topic level"},
        {"mqtt://h:0/b", "port"},
        {"mqtt://h:99999/b", "not a URL"},
        {"mqtt://:pw@h/b", "needs a user name"},
        {"mqtt://h/b?x=1", "no query"},
        {"mqtt://driver:s3cret@h/b?x=1", "'mqtt://driver:***@h/b?x=1': no query"},
        {"mqtt://driver:s3:cr@t@h:99999/b", "'mqtt://driver:***@h:99999/b' is not a URL"},
        {"mqtt://driver:s3cret@h", "'mqtt://driver:***@h' names no bus"},
        {"mqtt://driver:s3/cr@t@h/b", "'mqtt://driver:***@h/b'"},
    };
    for (const auto& [text, words] : cases) {
        SCOPED_TRACE(text);
        const MqttUrl::Parsed p = MqttUrl::parse(QString::fromUtf8(text));
        EXPECT_FALSE(p.url);
        EXPECT_TRUE(p.error.contains(QString::fromUtf8(words))) << p.error.toStdString();
    }
}

TEST(MqttUrl, DisplayLeavesOutThePassword)
{
    const MqttUrl u = *MqttUrl::parse(QStringLiteral("mqtts://driver:s3cret@broker:8884/bus1")).url;
    EXPECT_EQ(u.display(), QStringLiteral("mqtts://driver@broker:8884/bus1"));
    EXPECT_EQ(u.topicPrefix(), QStringLiteral("fd630/bus1/"));
}

} // namespace
