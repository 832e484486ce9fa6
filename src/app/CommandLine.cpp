/*
 * Builds the option table, then turns an argument list into checked values or into an exit with
 * text for stdout or stderr. The constructor registers the options with Qt's parser; parse()
 * rewrites a bare full-screen option, lets the parser split the words, and then checks option
 * after option, returning at the first fault. Help and version are answered before any value is
 * looked at. Values are stored as the checks go on, so after an Exit result they may be half
 * filled. Nothing is printed here and the process is not ended: the caller does both from the
 * Result.
 */
#include "app/CommandLine.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/ToolArguments.h"
#include "remote/RemoteName.h"

CommandLine::CommandLine(QString programName)
    : programName_(std::move(programName)),
      help_({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")),
      version_({QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Show the version and exit.")),
      settings_(QStringLiteral("settings"),
                QStringLiteral("Read the settings from FILE and save them there at exit, instead of "
                               "the settings file beside the executable."),
                QStringLiteral("FILE")),
      instance_(QStringLiteral("instance"),
                QStringLiteral("Take the remote-control name jp.fd630.Simulator.NAME, so that several "
                               "simulators can run on one session bus."),
                QStringLiteral("NAME")),
      fullscreen_(QStringLiteral("fullscreen"),
                  QStringLiteral("Show the panel alone on a screen (counted from 1, or its name; "
                                 "without one, the primary screen), as large as whole pixels allow."),
                  QStringLiteral("SCREEN")),
      mqtt_(QStringLiteral("mqtt"),
            QStringLiteral("Publish the state on the MQTT broker and take commands from it, under fd630/BUS/ "
                           "(URL: mqtt[s]://[USER[:PASSWORD]@]HOST[:PORT]/BUS)."),
            QStringLiteral("URL")),
      follow_(QStringLiteral("follow"),
              QStringLiteral("Show only the panel, as the simulator leading on the MQTT bus shows it."),
              QStringLiteral("URL")),
      mqttCa_(QStringLiteral("mqtt-ca"), QStringLiteral("The CA certificates (PEM) that a mqtts:// broker is checked with."),
              QStringLiteral("FILE")),
      announce_(QStringLiteral("announce"), QStringLiteral("With --follow (or Follow in the view file): play the sounds and the speech too.")),
      gps_(QStringLiteral("gps"),
           QStringLiteral("Step the display by position: from gpsd (gpsd, gpsd://HOST or gpsd://HOST:PORT; "
                          "default localhost:2947) or by replaying a track (FILE.gpx or FILE.nmea)."),
           QStringLiteral("SOURCE")),
      gpsRate_(QStringLiteral("gps-rate"),
               QStringLiteral("Replay the track R times as fast as it was recorded (default 1)."),
               QStringLiteral("R")),
      gpsStart_(QStringLiteral("gps-start"),
                QStringLiteral("Begin the track at an offset (+SECONDS, +M:SS, +H:MM:SS), a time of day of the "
                               "track (HH:MM:SS, UTC) or a moment (2024-05-01T09:12:30Z)."),
                QStringLiteral("WHEN")),
      logActions_(QStringLiteral("log-actions"),
                  QStringLiteral("Keep the console's actions with their times in FILE, as a script that "
                                 "fd-record renders again (--script FILE)."),
                  QStringLiteral("FILE"))
{
    parser_.setApplicationDescription(QStringLiteral("Fare display simulator: the panel and its console."));
    // -platform must stay one word, as QApplication reads it.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // An option member works only once it is added here: the parser reports a name it was not
    // given as unknown, and parse() then ends with exit code 2.
    parser_.addOption(help_);
    parser_.addOption(version_);
    parser_.addOption(settings_);
    parser_.addOption(instance_);
    parser_.addOption(fullscreen_);
    parser_.addOption(mqtt_);
    parser_.addOption(follow_);
    parser_.addOption(mqttCa_);
    parser_.addOption(announce_);
    ToolArguments::acceptQtOptions(parser_);
    parser_.addOption(gps_);
    parser_.addOption(gpsRate_);
    parser_.addOption(gpsStart_);
    parser_.addOption(logActions_);
}

bool CommandLine::isTrack(const QString& gps)
{
    return !gps.isEmpty() && gps != QLatin1String("gpsd") && !gps.startsWith(QLatin1String("gpsd://"));
}

QString CommandLine::versionText()
{
    return ToolArguments::versionText(QStringLiteral("FD-630"));
}

QString CommandLine::helpText() const
{
    // The parser names the running executable, or a placeholder before QApplication.
    QString text = parser_.helpText();
    // The pattern is anchored at the start of the text and takes one word, so whatever follows the
    // program's name on that line stays.
    text.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")), QStringLiteral("Usage: ") + programName_);
    // The screen is optional and joined with "=": the parser would show it as a separate word.
    text.replace(QStringLiteral("--fullscreen <SCREEN>"), QStringLiteral("--fullscreen[=SCREEN]"));
    return text;
}

CommandLine::Result CommandLine::parse(const QStringList& arguments)
{
    Result r;
    // Fills the r that parse() would return and hands back a copy, so a check can fail with a
    // single return. The message "x" becomes "FD-630: x" under the default program name, followed
    // by the hint line.
    const auto usageError = [&](const QString& message) {
        r.action = Action::Exit;
        r.exitCode = 2;
        r.err = programName_ + QStringLiteral(": ") + message + u'\n' +
                QStringLiteral("Try '%1 --help' for more information.\n").arg(programName_);
        return r;
    };
    // The screen is optional: a bare --fullscreen is --fullscreen with no screen named.
    QStringList words = arguments;
    // Word 0 is the program's name. Behind "--" every word is positional, so nothing there may be
    // rewritten.
    for (qsizetype i = 1; i < words.size(); ++i) {
        if (words[i] == QLatin1String("--"))
            break;
        // The "=" hands the parser an empty value. Without it the option would take the next word
        // as its screen: "--fullscreen --mqtt URL" would look for a screen called "--mqtt". It
        // follows that "--fullscreen 2" leaves "2" as an unexpected argument, while
        // "--fullscreen=2" names the screen.
        if (words[i] == QLatin1String("--fullscreen") || words[i] == QLatin1String("-fullscreen"))
            words[i] = QStringLiteral("--fullscreen=");
    }
    // parse() only reports a fault; the parser's process() would print the message and end the
    // program itself.
    if (!parser_.parse(words))
        return usageError(parser_.errorText());
    // Help goes before version, and both before the checks below, so "--help --gps=" still shows
    // the help. Only a fault found by the parser itself comes earlier.
    if (parser_.isSet(help_)) {
        r.action = Action::Exit;
        r.out = helpText();
        return r;
    }
    if (parser_.isSet(version_)) {
        r.action = Action::Exit;
        r.out = versionText() + u'\n';
        return r;
    }
    if (!parser_.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument '%1'").arg(parser_.positionalArguments().constFirst()));
    if (parser_.isSet(settings_)) {
        const QString file = parser_.value(settings_);
        if (file.isEmpty())
            return usageError(QStringLiteral("--settings needs a file name"));
        const QFileInfo info(file);
        // A file that does not exist passes; only a folder is refused.
        if (info.isDir())
            return usageError(QStringLiteral("--settings: '%1' is a folder, not a file").arg(file));
        // Made absolute now, so that a later change of the working folder does not change which
        // file is meant.
        values_.settingsFile = info.absoluteFilePath();
    }
    if (parser_.isSet(logActions_)) {
        const QFileInfo info(parser_.value(logActions_));
        if (parser_.value(logActions_).isEmpty())
            return usageError(QStringLiteral("--log-actions needs a file name"));
        if (info.isDir())
            return usageError(QStringLiteral("--log-actions: '%1' is a folder, not a file").arg(info.filePath()));
        // The file itself may be new, but its folder is not created here: "out/run.txt" is refused
        // when "out" is missing.
        if (!info.absoluteDir().exists())
            return usageError(QStringLiteral("--log-actions: the folder '%1' does not exist").arg(info.absolutePath()));
        values_.logActions = info.absoluteFilePath();
    }
    // Set but empty differs from not set: a bare --fullscreen gives "", no option leaves the
    // optional without a value.
    if (parser_.isSet(fullscreen_))
        values_.fullscreen = parser_.value(fullscreen_);
    if (parser_.isSet(instance_)) {
        values_.instance = parser_.value(instance_);
        // "--instance=" is refused as well, so after a successful parse an empty instance means
        // that the option was not given.
        if (values_.instance.isEmpty() || !RemoteName::isValidInstance(values_.instance))
            return usageError(QStringLiteral("--instance: '%1' is not a valid name (letters, digits and _, "
                                             "not starting with a digit)").arg(values_.instance));
    }
    // Both options take the same kind of URL; the pointer pairs let one loop check either and
    // write to its own value. The option's first name goes into the message, as in "--follow:
    // ...".
    for (auto [option, value] : {std::pair{&mqtt_, &values_.mqtt}, std::pair{&follow_, &values_.follow}}) {
        if (!parser_.isSet(*option))
            continue;
        MqttUrl::Parsed url = MqttUrl::parse(parser_.value(*option));
        if (!url.url)
            return usageError(QStringLiteral("--%1: %2").arg(option->names().constFirst(), url.error));
        // Copied before the file is checked; a wrong path still ends parse() at the --mqtt-ca test
        // below. Without that option the value is empty.
        url.url->caFile = parser_.value(mqttCa_);
        *value = url.url;
    }
    if (values_.mqtt && values_.follow)
        return usageError(QStringLiteral("--mqtt and --follow do not go together (a follower takes no commands)"));
    // Without --mqtt or --follow these two may go with the view file's broker (checked once it is read).
    if (parser_.isSet(mqttCa_)) {
        if (!QFileInfo(parser_.value(mqttCa_)).isFile())
            return usageError(QStringLiteral("--mqtt-ca: no file '%1'").arg(parser_.value(mqttCa_)));
        values_.mqttCa = parser_.value(mqttCa_);
    }
    values_.announce = parser_.isSet(announce_);
    if (values_.announce && values_.mqtt)
        return usageError(QStringLiteral("--announce goes with --follow"));
    if (parser_.isSet(gps_)) {
        values_.gps = parser_.value(gps_);
        if (values_.gps.isEmpty())
            return usageError(QStringLiteral("--gps needs gpsd, gpsd://HOST[:PORT] or a track file"));
    }
    // Without --gps the source is empty and isTrack() is false, so a rate or a start given alone
    // is refused too. This has to come after the source has been read.
    if ((parser_.isSet(gpsRate_) || parser_.isSet(gpsStart_)) && !isTrack(values_.gps))
        return usageError(QStringLiteral("--gps-rate and --gps-start need a track file: --gps FILE.gpx or FILE.nmea"));
    if (parser_.isSet(gpsRate_)) {
        bool ok = false;
        values_.gpsRate = parser_.value(gpsRate_).toDouble(&ok);
        if (!ok || !(values_.gpsRate > 0) || values_.gpsRate > 1000)
            return usageError(QStringLiteral("--gps-rate: '%1' is not a rate above 0 and at most 1000")
                                  .arg(parser_.value(gpsRate_)));
    }
    // Kept as typed: its form is not checked here. Empty when the option is absent.
    values_.gpsStart = parser_.value(gpsStart_);
    if (!values_.gps.isEmpty() && values_.follow)
        return usageError(QStringLiteral("--gps and --follow do not go together (a follower shows its leader's stops)"));
    return r;
}
