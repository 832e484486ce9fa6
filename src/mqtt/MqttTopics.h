#pragma once
// The simulator's topics under fd630/BUS/ and what travels on them: the state
// (retained), the events derived from two states, commands in as one fd-ctl
// command line, the replies and the online flag.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

#include "console/ConsoleCommand.h"

class MqttTopics {
public:
    enum class Kind { State, Event, Command, Reply, Online, Other };

    explicit MqttTopics(const QString& bus);

    QString state() const { return prefix_ + QStringLiteral("state"); }
    QString event() const { return prefix_ + QStringLiteral("event"); }
    QString command() const { return prefix_ + QStringLiteral("command"); }
    QString reply() const { return prefix_ + QStringLiteral("reply"); }
    QString online() const { return prefix_ + QStringLiteral("online"); }

    Kind kindOf(const QString& topic) const;

private:
    QString prefix_;
};

namespace MqttPayload {

// A command line longer than this is refused unread.
constexpr qsizetype kMaxCommandBytes = 256;

inline const QByteArray kOnline = QByteArrayLiteral("1");
inline const QByteArray kOffline = QByteArrayLiteral("0");

struct Command {
    QString text;                          // the line as received, trimmed and shortened for replies
    std::optional<ConsoleCommand> command;
    QString error;                         // when there is no command
};

// One command line in UTF-8, as fd-ctl takes it.
Command command(const QByteArray& payload);

// {"command":…,"ok":…,"reason":…}
QByteArray reply(const QString& command, bool ok, const QString& reason);

// A JSON object read back (a state, an event); nothing when the payload is not one.
std::optional<QJsonObject> readObject(const QByteArray& payload);

// The events that lead from one state (as ConsoleState::toJson() gives it) to the
// next, each with the time of the later one.
std::vector<QJsonObject> events(const QJsonObject& before, const QJsonObject& after);
// An announcement started with its text (on), or over: `ended` says how ("finished",
// "cut_off", "failed"; none: not known).
QJsonObject announcement(bool on, const QString& text, qint64 timeMs, const QString& ended = {});
QByteArray encode(const QJsonObject& object);

} // namespace MqttPayload
