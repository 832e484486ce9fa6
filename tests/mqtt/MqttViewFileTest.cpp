// The broker options of the view file against the command line: what runs, and the lines
// said for what cannot be used.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/IniValuesFile.h"
#include "mqtt/MqttViewFile.h"

namespace {

std::optional<MqttUrl> url(const char* text, const QString& caFile = {})
{
    if (!text)
        return std::nullopt;
    std::optional<MqttUrl> u = MqttUrl::parse(QString::fromUtf8(text)).url;
    if (u)
        u->caFile = caFile;
    return u;
}

struct Case {
    const char* name;
    const char* file;                 // the view file; nullptr: none
    QFile::Permissions mode;
    const char* lead = nullptr;       // --mqtt
    const char* follow = nullptr;     // --follow
    bool caGiven = false;             // --mqtt-ca (the CA file beside the test's)
    bool announce = false;
    bool gps = false;
    // What runs: "lead URL", "follow URL" or "none"; the CA file's name; the announce flag.
    const char* runs = "none";
    const char* ca = "";
    bool announced = false;
    const char* problem = "";         // in the last line said; "": nothing said
    const char* usage = "";           // the usage error (exit 2); "": none
};

const QFile::Permissions kPrivate = QFile::ReadOwner | QFile::WriteOwner;
const QFile::Permissions kShared = kPrivate | QFile::ReadGroup | QFile::ReadOther;
const QFile::Permissions kGroup = kPrivate | QFile::ReadGroup;

} // namespace

TEST(MqttViewFile, CommandLineWinsAndBadValuesMeanNoBroker)
{
    const Case cases[] = {
        {"nothing anywhere", nullptr, kShared},
        {"a file without the section", "[Panel]\nZoom=2\n", kShared},
        {"lead from the file", "[Mqtt]\nUrl=mqtt://broker.lan/bus1\n", kShared, nullptr, nullptr, false, false, false,
         "lead mqtt://broker.lan:1883/bus1"},
        {"follow from the file, with its sounds", "[Mqtt]\nFollow=mqtt://broker.lan/bus1\nAnnounce=true\n", kShared,
         nullptr, nullptr, false, false, false, "follow mqtt://broker.lan:1883/bus1", "", true},
        {"an empty value is none", "[Mqtt]\nUrl=\nFollow=\n", kShared},
        {"--mqtt wins over the file's Url", "[Mqtt]\nUrl=mqtt://other/bus9\n", kShared, "mqtt://h/bus1", nullptr, false,
         false, false, "lead mqtt://h:1883/bus1"},
        {"--follow wins over the file's Url", "[Mqtt]\nUrl=mqtt://other/bus9\n", kShared, nullptr, "mqtt://h/bus1",
         false, false, false, "follow mqtt://h:1883/bus1"},
        {"--mqtt wins over a bad Url in the file", "[Mqtt]\nUrl=http://x\n", kShared, "mqtt://h/bus1", nullptr, false,
         false, false, "lead mqtt://h:1883/bus1"},
        {"the file's Announce with --follow", "[Mqtt]\nAnnounce=1\n", kShared, nullptr, "mqtt://h/bus1", false, false,
         false, "follow mqtt://h:1883/bus1", "", true},
        {"Announce is for a follower only", "[Mqtt]\nUrl=mqtt://h/bus1\nAnnounce=true\n", kShared, nullptr, nullptr,
         false, false, false, "lead mqtt://h:1883/bus1"},
        {"the file's CaFile with --mqtt mqtts://", "[Mqtt]\nCaFile=%CA%\n", kShared, "mqtts://h/bus1", nullptr, false,
         false, false, "lead mqtts://h:8883/bus1", "ca.pem"},
        {"--mqtt-ca wins over CaFile", "[Mqtt]\nCaFile=%DIR%/none.pem\n", kShared, "mqtts://h/bus1", nullptr, true,
         false, false, "lead mqtts://h:8883/bus1", "given.pem"},
        {"CaFile is not used without TLS", "[Mqtt]\nUrl=mqtt://h/bus1\nCaFile=%DIR%/none.pem\n", kShared, nullptr,
         nullptr, false, false, false, "lead mqtt://h:1883/bus1"},
        {"a password in a private file", "[Mqtt]\nUrl=mqtt://driver:s3cret@h/bus1\n", kPrivate, nullptr, nullptr,
         false, false, false, "lead mqtt://driver@h:1883/bus1"},
        {"a password with a comma, unquoted", "[Mqtt]\nUrl=mqtt://driver:s3,cret@h/bus1\n", kPrivate, nullptr,
         nullptr, false, false, false, "lead mqtt://driver@h:1883/bus1"},
        {"a password with a comma, quoted", "[Mqtt]\nUrl=\"mqtt://driver:s3,cret@h/bus1\"\n", kPrivate, nullptr,
         nullptr, false, false, false, "lead mqtt://driver@h:1883/bus1"},

        {"--announce with the file's Follow", "[Mqtt]\nFollow=mqtt://h/bus1\n", kShared, nullptr, nullptr, false,
         true, false, "follow mqtt://h:1883/bus1", "", true},
        {"--mqtt-ca with the file's Url", "[Mqtt]\nUrl=mqtts://h/bus1\nCaFile=%CA%\n", kShared, nullptr, nullptr,
         true, false, false, "lead mqtts://h:8883/bus1", "given.pem"},
        {"--announce with nothing to follow", nullptr, kShared, nullptr, nullptr, false, true, false, "none", "", false,
         "", "--announce goes with --follow (or Follow in %DIR%/FD-630.view.ini)"},
        {"--announce with the file's Url", "[Mqtt]\nUrl=mqtt://h/bus1\n", kShared, nullptr, nullptr, false, true,
         false, "lead mqtt://h:1883/bus1", "", false, "", "--announce goes with --follow, not with the Url of"},
        {"--mqtt-ca with nothing to connect to", "[Mqtt]\nUrl=\n", kShared, nullptr, nullptr, true, false, false,
         "none", "", false, "", "--mqtt-ca goes with --mqtt or --follow (or Url or Follow in"},
        {"--announce beside a bad Follow: the bad value is said", "[Mqtt]\nFollow=mqtt://h\n", kShared, nullptr,
         nullptr, false, true, false, "none", "", false, "Follow: 'mqtt://h' names no bus"},

        {"a bad Url", "[Mqtt]\nUrl=mqtt://h\n", kShared, nullptr, nullptr, false, false, false, "none", "", false,
         "[Mqtt] Url: 'mqtt://h' names no bus"},
        {"a bad Follow", "[Mqtt]\nFollow=http://h/bus1\n", kShared, nullptr, nullptr, false, false, false, "none", "",
         false, "[Mqtt] Follow: 'http://h/bus1': the scheme must be mqtt or mqtts"},
        {"Url and Follow at once", "[Mqtt]\nUrl=mqtt://h/bus1\nFollow=mqtt://h/bus1\n", kShared, nullptr, nullptr,
         false, false, false, "none", "", false, "Url and Follow do not go together"},
        {"Follow with --gps", "[Mqtt]\nFollow=mqtt://h/bus1\n", kShared, nullptr, nullptr, false, false, true, "none",
         "", false, "Follow is not used with --gps"},
        {"a CaFile that is not there", "[Mqtt]\nUrl=mqtts://h/bus1\nCaFile=%DIR%/none.pem\n", kShared, nullptr,
         nullptr, false, false, false, "none", "", false, "CaFile: no file '%DIR%/none.pem'; going on without the broker"},
        {"an Announce neither true nor false", "[Mqtt]\nFollow=mqtt://h/bus1\nAnnounce=maybe\n", kShared, nullptr,
         nullptr, false, false, false, "none", "", false, "Announce: 'maybe' is neither true nor false"},
        {"a password others may read", "[Mqtt]\nUrl=mqtt://driver:s3cret@h/bus1\n", kShared, nullptr, nullptr, false,
         false, false, "none", "", false,
         "holds the broker's password but others may read it (mode 0644); make it private (chmod 600 %DIR%/FD-630.view.ini)"
         "; going on without the broker"},
        {"a password the group may read", "[Mqtt]\nFollow=mqtt://driver:s3cret@h/bus1\n", kGroup, nullptr, nullptr,
         false, false, false, "none", "", false, "(mode 0640)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString ca = dir.filePath(QStringLiteral("ca.pem"));
        const QString given = dir.filePath(QStringLiteral("given.pem"));
        for (const QString& pem : {ca, given}) {
            QFile f(pem);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        const auto expand = [&](const char* text) {
            return QString::fromUtf8(text).replace(QStringLiteral("%CA%"), ca).replace(QStringLiteral("%DIR%"), dir.path());
        };
        const MqttViewFile file(dir.path(), QStringLiteral("FD-630"));
        EXPECT_EQ(file.path(), dir.filePath(QStringLiteral("FD-630.view.ini")));
        if (c.file) {
            QFile f(file.path());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(expand(c.file).toUtf8());
            f.close();
            ASSERT_TRUE(f.setPermissions(c.mode));
        }
        MqttViewFile::Given g;
        g.lead = url(c.lead, c.caGiven ? given : QString());
        g.follow = url(c.follow, c.caGiven ? given : QString());
        g.announce = c.announce;
        g.caFile = c.caGiven ? given : QString();
        g.gps = c.gps;
        const MqttViewFile::Choice choice = file.resolve(g);

        QString runs = QStringLiteral("none");
        if (choice.lead)
            runs = QStringLiteral("lead ") + choice.lead->display();
        if (choice.follow)
            runs = QStringLiteral("follow ") + choice.follow->display();
        EXPECT_EQ(runs, QString::fromUtf8(c.runs));
        EXPECT_FALSE(choice.lead && choice.follow);
        const std::optional<MqttUrl>& chosen = choice.lead ? choice.lead : choice.follow;
        if (chosen) {
            EXPECT_EQ(chosen->caFile.isEmpty() ? QString() : QFileInfo(chosen->caFile).fileName(),
                      QString::fromUtf8(c.ca));
            if (chosen->hasPassword) {
                EXPECT_EQ(chosen->password, QString(c.name).contains(QStringLiteral("comma")) ? QStringLiteral("s3,cret")
                                                                                              : QStringLiteral("s3cret"));
            }
        }
        EXPECT_EQ(choice.announce, c.announced);
        EXPECT_TRUE(choice.usageError.contains(expand(c.usage))) << choice.usageError.toStdString();
        EXPECT_EQ(choice.usageError.isEmpty(), !*c.usage) << choice.usageError.toStdString();
        if (*c.problem) {
            ASSERT_FALSE(choice.problems.isEmpty());
            const QString last = choice.problems.back();
            EXPECT_TRUE(last.startsWith(file.path() + QStringLiteral(": "))) << last.toStdString();
            EXPECT_TRUE(last.contains(expand(c.problem))) << last.toStdString();
            EXPECT_TRUE(last.endsWith(QStringLiteral("; going on without the broker"))) << last.toStdString();
            EXPECT_FALSE(choice.problems.join(u'\n').contains(QStringLiteral("s3cret")));
        } else {
            EXPECT_TRUE(choice.problems.isEmpty()) << choice.problems.join(u'\n').toStdString();
        }
    }

    // Percent-encoded as on the command line, unchanged by the file's own escapes.
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("FD-630.view.ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Mqtt]\nUrl=mqtt://dri%40ver:p%3Ass%2F%25@h/bus1\n");
    f.close();
    ASSERT_TRUE(f.setPermissions(kPrivate));
    const MqttViewFile::Choice choice = MqttViewFile(dir.path(), QStringLiteral("FD-630")).resolve({});
    ASSERT_TRUE(choice.lead);
    EXPECT_EQ(choice.lead->user, QStringLiteral("dri@ver"));
    EXPECT_EQ(choice.lead->password, QStringLiteral("p:ss/%"));

    // The panel's size saved into the same file keeps the URL as it was, and the file private.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Mqtt]\nUrl=mqtt://driver:s3,cret%25@h/bus1\nCaFile=/etc/ssl/ca file.pem\n");
    f.close();
    ASSERT_TRUE(IniValuesFile::save(f.fileName(), {{QStringLiteral("Panel/Zoom"), 2}}));
    EXPECT_FALSE(QFile::permissions(f.fileName()) & (QFile::ReadGroup | QFile::ReadOther));
    const MqttViewFile::Choice again = MqttViewFile(dir.path(), QStringLiteral("FD-630")).resolve({});
    ASSERT_TRUE(again.lead) << again.problems.join(u'\n').toStdString();
    EXPECT_EQ(again.lead->password, QStringLiteral("s3,cret%"));
}
