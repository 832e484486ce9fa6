/*
 * Turns the argument list into one checked request or a usage error. A single pass sorts options
 * from command words, so options may stand before or after the command; the checks that depend on
 * both come after it. state, watch, cancel and wait-stop are settled here, and other words go to
 * ConsoleCommand::parse. The result holds either the arguments or an error text.
 */
#include "CtlArguments.h"

#include "remote/RemoteConsole.h"
#include "remote/RemoteName.h"

namespace {

CtlArguments::Parsed usage(QString text)
{
    return {std::nullopt, std::move(text)};
}

} // namespace

CtlArguments::Parsed CtlArguments::parse(const QStringList& arguments)
{
    CtlArguments a;
    QStringList words;
    // Kept as text until the loop is over, because whether --timeout is allowed depends on a
    // command word that may come after it.
    std::optional<QString> timeout;
    bool help = false;
    bool version = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // Accepts both --name=value and --name value. The second form moves i on, so the value is
        // not read again as a word. An empty value as in --instance= counts as given and is left
        // to the caller to judge.
        auto value = [&](const QString& name, QString* into) -> bool {
            if (arg.startsWith(name + u'=')) {
                *into = arg.mid(name.size() + 1);
                return true;
            }
            if (i + 1 >= arguments.size())
                return false;
            *into = arguments[++i];
            return true;
        };
        // What follows -- is taken as words, even when it begins with a dash.
        if (arg == QLatin1String("--")) {
            words += arguments.mid(i + 1);
            break;
        }
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            help = true;
        } else if (arg == QLatin1String("--version")) {
            version = true;
        } else if (arg == QLatin1String("--json")) {
            a.json = true;
        } else if (arg == QLatin1String("--no-wait")) {
            a.wait = false;
        } else if (arg == QLatin1String("--instance") || arg.startsWith(QLatin1String("--instance="))) {
            if (!value(QStringLiteral("--instance"), &a.instance))
                return usage(QStringLiteral("--instance needs a name"));
            // An empty name must be refused here: a.instance is also empty when the option was not
            // given, so the two could not be told apart later.
            if (a.instance.isEmpty() || !RemoteName::isValidInstance(a.instance))
                return usage(QStringLiteral("%1 is not a valid instance name (letters, digits and _, "
                                            "not starting with a digit)").arg(ConsoleCommand::quoted(a.instance)));
        } else if (arg == QLatin1String("--mqtt") || arg.startsWith(QLatin1String("--mqtt="))) {
            QString text;
            if (!value(QStringLiteral("--mqtt"), &text))
                return usage(QStringLiteral("--mqtt needs a URL: mqtt[s]://[USER[:PASSWORD]@]HOST[:PORT]/BUS"));
            MqttUrl::Parsed url = MqttUrl::parse(text);
            if (!url.url)
                return usage(QStringLiteral("--mqtt: ") + url.error);
            a.mqtt = url.url;
        } else if (arg == QLatin1String("--timeout") || arg.startsWith(QLatin1String("--timeout="))) {
            QString t;
            if (!value(QStringLiteral("--timeout"), &t))
                return usage(QStringLiteral("--timeout needs a number of seconds"));
            timeout = t;
        } else if (arg.startsWith(u'-') && arg.size() > 1 && !arg[1].isDigit()) {
            // A dash before a digit does not get here, so "position -33.9 151.2" keeps its
            // negative latitude as a word; a lone "-" is a word too.
            return usage(QStringLiteral("unknown option %1").arg(ConsoleCommand::quoted(arg)));
        } else {
            words << arg;
        }
    }
    // Help wins over --version and over a missing or wrong command, but not over a bad option,
    // which has already returned from the loop.
    if (help) {
        a.kind = Kind::Help;
        return {a, {}};
    }
    if (version) {
        a.kind = Kind::Version;
        return {a, {}};
    }
    if (words.isEmpty())
        return usage(QStringLiteral("a command is needed"));

    const QString& word = words[0];
    const bool isWaitStop = word == QLatin1String("wait-stop");
    const bool isListening = isWaitStop || word == QLatin1String("watch");
    // watch is in both groups. wait-stop is kept out of this one, which is what lets it take
    // --timeout below.
    const bool isQuery = word == QLatin1String("state") || word == QLatin1String("watch") || word == QLatin1String("cancel");
    if (a.json && word != QLatin1String("state") && word != QLatin1String("watch"))
        return usage(QStringLiteral("--json goes with state and watch only"));
    if (!a.wait && (isQuery || isListening))
        return usage(QStringLiteral("--no-wait goes with the console's commands only"));
    if (timeout && (isQuery && !isWaitStop))
        return usage(QStringLiteral("--timeout goes with wait-stop and the console's commands only"));
    if (timeout) {
        bool ok = false;
        const double s = timeout->toDouble(&ok);
        // Written as !(s >= 0) so that NaN, which fails every comparison, is refused too. The
        // limit is seven days: 604800 s is 604800000 ms, which still fits the int that the MQTT
        // timers use.
        if (!ok || !(s >= 0) || s > 86400 * 7)
            return usage(QStringLiteral("--timeout: %1 is not a number of seconds").arg(ConsoleCommand::quoted(*timeout)));
        a.timeoutSeconds = s;
    }
    if (a.mqtt && word == QLatin1String("cancel"))
        return usage(QStringLiteral("cancel goes over the session bus only, not --mqtt"));
    if (isQuery) {
        if (words.size() != 1)
            return usage(QStringLiteral("%1: takes no arguments, but got %2")
                             .arg(word, ConsoleCommand::quoted(words.mid(1).join(u' '))));
        a.kind = word == QLatin1String("state") ? Kind::State
               : word == QLatin1String("watch") ? Kind::Watch
                                                : Kind::Cancel;
        return {a, {}};
    }
    if (isWaitStop) {
        bool ok = false;
        // A missing, extra or non-numeric argument leaves ok false, so "wait-stop", "wait-stop 3
        // 4" and "wait-stop x" share one message.
        const int n = words.size() == 2 ? words[1].toInt(&ok) : 0;
        if (!ok || n < 1 || n > 301)
            return usage(QStringLiteral("wait-stop: expected 'wait-stop N [--timeout S]' with a stop number 1 to 301"));
        a.kind = Kind::WaitStop;
        a.stop = n;
        // Filled in here because listen() in main.cpp reads the value without testing for it.
        if (!a.timeoutSeconds)
            a.timeoutSeconds = kDefaultWaitSeconds;
        return {a, {}};
    }
    if (word == QLatin1String("end"))
        return usage(QStringLiteral("'end' ends a recording script; there is nothing to send to the simulator"));
    ConsoleCommand::Parsed p = ConsoleCommand::parse(words);
    // Recognised by the opening words of the parser's message, so a change of wording there would
    // lose the pointer to --help.
    if (!p.command && p.error.startsWith(QLatin1String("unknown command")))
        return usage(QStringLiteral("unknown command %1 (see fd-ctl --help)").arg(ConsoleCommand::quoted(word)));
    if (!p.command)
        return usage(p.error);
    a.kind = Kind::Console;
    a.command = p.command;
    return {a, {}};
}
