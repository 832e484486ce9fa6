// The announcements as the bus hears of them: each text started is told ended once, heard
// to its end, cut off by a stop or the next one, or unspoken; a follower's voice is unheard.
#include <QStringList>
#include <gtest/gtest.h>

#include "mqtt/AnnouncementTap.h"

namespace {

// An engine that ends a text when the test says so.
class EndingSpeech final : public SpeechEngine {
public:
    void stop() override { said << QStringLiteral("stop"); }
    void speak(const QString& text) override { said << text; }
    bool query() override { return false; }
    void adjust(QWidget*, const QString&) override { said << QStringLiteral("adjust"); }
    void setOnEnded(Ended ended) override { ended_ = std::move(ended); }
    void end(bool spoken)
    {
        if (ended_)
            ended_(spoken);
    }
    QStringList said;

private:
    Ended ended_;
};

struct Heard {
    explicit Heard(AnnouncementTap& tap)
    {
        QObject::connect(&tap, &AnnouncementTap::started, [this](const QString& t) { log << QStringLiteral("start ") + t; });
        QObject::connect(&tap, &AnnouncementTap::ended, [this](const QString& t, AnnouncementTap::End how) {
            log << AnnouncementTap::nameOf(how) + u' ' + t;
        });
    }
    QStringList log;
};

} // namespace

TEST(AnnouncementTap, EachStartedTextIsToldEndedOnce)
{
    AnnouncementTap tap;
    Heard heard(tap);
    auto inner = std::make_unique<EndingSpeech>();
    EndingSpeech& engine = *inner;
    const std::unique_ptr<SpeechEngine> console = tap.wrap(std::move(inner));

    console->speak(QStringLiteral("A"));
    engine.end(true);
    engine.end(true);              // told twice by the engine: once on the bus
    console->stop();               // nothing is spoken: nothing to end
    console->speak(QStringLiteral("B"));
    console->speak(QStringLiteral("C"));   // B is cut off
    console->stop();                       // and C
    engine.end(true);              // too late: C was told cut off
    console->speak(QStringLiteral("D"));
    engine.end(false);
    console->speak(QStringLiteral("E"));
    console->adjust(nullptr, QStringLiteral("音声の調節"));   // the dialog's own test speech is no announcement
    engine.end(true);
    EXPECT_EQ(heard.log, (QStringList{"start A", "finished A", "start B", "cut_off B", "start C", "cut_off C",
                                      "start D", "failed D", "start E", "cut_off E"}));

    // A follower's voice speaks unheard, and cuts off what the console spoke.
    heard.log.clear();
    console->speak(QStringLiteral("F"));
    EXPECT_TRUE(tap.speak(QStringLiteral("G")));
    engine.end(true);
    tap.stop();
    EXPECT_EQ(heard.log, (QStringList{"start F", "cut_off F"}));
    EXPECT_EQ(engine.said.mid(engine.said.size() - 4), (QStringList{"F", "stop", "G", "stop"}));
}

TEST(AnnouncementTap, NoSpeechStaysNoSpeech)
{
    AnnouncementTap tap;
    EXPECT_EQ(tap.wrap(nullptr), nullptr);
    EXPECT_FALSE(tap.speak(QStringLiteral("A")));
}
