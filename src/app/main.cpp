#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>
#include <cstdio>

#include "app/CommandLine.h"
#include "app/FontconfigWarmUp.h"
#include "app/ProgramIcon.h"
#include "app/Simulator.h"
#include "app/SettingsLocation.h"
#include "app/ExitSave.h"
#include "app/TeardownLimit.h"
#include "console/ConsoleCommandQueue.h"
#include "console/ConsoleStateWatch.h"
#include "console/frmCtl.h"
#include "core/SafeFile.h"
#include "mqtt/AnnouncementTap.h"
#include "mqtt/MqttClient.h"
#include "mqtt/MqttFollower.h"
#include "mqtt/MqttLeader.h"
#include "mqtt/MqttViewFile.h"
#include "console/SequenceTimer.h"
#include "gps/GpsdSource.h"
#include "gps/PositionStepping.h"
#include "gps/TrackReplay.h"
#include "panel/Form1.h"
#include "panel/PassengerLayout.h"
#include "platform/Fonts.h"
#include "platform/TerminationSignals.h"
#include "platform/Utf8Locale.h"
#include "remote/RemoteConsole.h"
#include "settings/SettingsStore.h"
#include "sound/AudioEngine.h"

int main(int argc, char* argv[])
{
    // Before QApplication: --help and --version need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    CommandLine commandLine;
    const CommandLine::Result parsed = commandLine.parse(arguments);
    if (parsed.action == CommandLine::Action::Exit) {
        std::fputs(parsed.out.toLocal8Bit().constData(), stdout);
        std::fputs(parsed.err.toLocal8Bit().constData(), stderr);
        return parsed.exitCode;
    }

    // First, so that it is the last to go: it bounds the end of everything after it.
    TeardownLimit teardown;
    FontconfigWarmUp fontconfig;
    // The stop name's native window (drawn straight on the screen) keeps the
    // panel's other controls as they are.
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QApplication app(argc, argv);
    Utf8Locale::ensure();
    // The executable's base name is the model number.
    const QString model = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    QApplication::setApplicationName(model);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(ProgramIcon::icon());
    fontconfig.wait();
    installFontSubstitutions();
    // Qt's own dialogs (colours, files) in Japanese, like every other text.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    // --fullscreen[=SCREEN]: checked before any window shows.
    QScreen* passengerScreen = nullptr;
    if (const std::optional<QString>& wanted = commandLine.values().fullscreen) {
        const QList<QScreen*> screens = QGuiApplication::screens();
        QStringList names;
        QStringList listed;
        for (QScreen* s : screens) {
            names << s->name();
            listed << QStringLiteral("%1 = %2 %3x%4").arg(listed.size() + 1).arg(s->name())
                          .arg(s->geometry().width()).arg(s->geometry().height());
        }
        const int i = PassengerLayout::chooseScreen(*wanted, names, int(screens.indexOf(QGuiApplication::primaryScreen())));
        if (i < 0) {
            std::fprintf(stderr, "%s: --fullscreen: no screen '%s' (screens: %s)\n", qUtf8Printable(model),
                         qUtf8Printable(*wanted), qUtf8Printable(listed.join(QStringLiteral(", "))));
            return 2;
        }
        passengerScreen = screens[i];
    }

    const CommandLine::Values& values = commandLine.values();
    Simulator::Options options;
    options.modelName = model;
    options.consoleAfterPanelPaint = true;
    options.stopNameOnScreen = true;
    options.settingsFolder = QCoreApplication::applicationDirPath();
    options.settingsFile = commandLine.values().settingsFile;
    if (options.settingsFile.isEmpty()) {
        options.settingsFile = SettingsLocation::defaultPath(options.settingsFolder, model);
        // The configuration folder of an installed program may not exist yet.
        QDir().mkpath(QFileInfo(options.settingsFile).absolutePath());
    } else if (const QString folder = QFileInfo(options.settingsFile).absolutePath(); !QFileInfo(folder).isDir()) {
        std::fprintf(stderr, "%s: %s does not exist yet; it is made when the settings are saved at exit\n",
                     qUtf8Printable(model), qUtf8Printable(folder));
    }
    // The broker from the command line, else from the view file beside the settings.
    const MqttViewFile::Choice broker = MqttViewFile(QFileInfo(options.settingsFile).absolutePath(), model)
                                            .resolve({values.mqtt, values.follow, values.announce, values.mqttCa,
                                                      !values.gps.isEmpty()});
    for (const QString& line : broker.problems)
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(model), qUtf8Printable(line));
    if (!broker.usageError.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(model), qUtf8Printable(broker.usageError));
        return 2;
    }
    const bool follower = broker.follow.has_value();
    // The announcements spoken, for the bus: the leader tells them, a follower speaks them.
    AnnouncementTap announcements;
    if (broker.lead || broker.announce)
        options.speechWrapper = [&announcements](std::unique_ptr<SpeechEngine> engine) {
            return announcements.wrap(std::move(engine));
        };
    if (follower) {
        options.panelOnly = true;
        // Silent unless asked: the leader's room has its own speakers.
        if (!broker.announce) {
            options.audio = std::make_unique<AudioEngine>();
            options.speechFactory = [] { return std::unique_ptr<SpeechEngine>(); };
        }
    }
    // A track is read before any window shows: a bad one is an error at once.
    Track track;
    if (CommandLine::isTrack(commandLine.values().gps)) {
        QString why;
        if (!TrackFile::read(commandLine.values().gps, track, &why)) {
            std::fprintf(stderr, "%s: --gps %s\n", qUtf8Printable(model), qUtf8Printable(why));
            return 1;
        }
        if (track.skipped)
            std::fprintf(stderr, "%s: --gps %s: %s\n", qUtf8Printable(model), qUtf8Printable(commandLine.values().gps),
                         qUtf8Printable(track.summary()));
    }
    qint64 trackStart = 0;
    if (QString why; !TrackReplay::parseStart(commandLine.values().gpsStart, track, &trackStart, &why)) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(model), qUtf8Printable(why));
        return 2;
    }
    QString gpsdHost, gpsdPort;
    const bool gpsd = !commandLine.values().gps.isEmpty() && !CommandLine::isTrack(commandLine.values().gps);
    if (QString why; gpsd && !GpsdSource::parseAddress(commandLine.values().gps, &gpsdHost, &gpsdPort, &why)) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(model), qUtf8Printable(why));
        return 2;
    }
    const QString viewFolder = QFileInfo(options.settingsFile).absolutePath();
    // Stale temporary files of a save that a kill cut short.
    SafeFile::removeStale(QFileInfo(options.settingsFile).absolutePath());
    // The first start begins with the sample settings: their routes, sounds and announcements.
    options.startSettingsFile = SettingsLocation::sampleSettings(options.settingsFolder);
    options.guideFile = SettingsLocation::guide(options.settingsFolder);
    options.actionLogFile = values.logActions;
    Simulator simulator(std::move(options));
    // A desktop session that ends saves the settings too.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&simulator] { simulator.SaveIni(); });
    // So do a logout, a shutdown and kill: as the exit question's "はい", without asking.
    TerminationSignals ending;
    QObject::connect(&ending, &TerminationSignals::received, &app, [&simulator] { simulator.console().endConfirmed(); });
    // And the X server going away, where the toolkit ends the process itself.
    ExitSave lastSave([&simulator, model] {
        simulator.SaveIni();
        std::fprintf(stderr, "%s: the settings were saved before the end\n", qUtf8Printable(model));
    });
    simulator.Form1_Load();
    if (passengerScreen)
        simulator.panel().showPassengerScreen(passengerScreen);
    // Stepping by position: fixes from --gps, D-Bus and fd-ctl.
    // A follower shows what its leader shows: it takes no positions.
    std::unique_ptr<PositionStepping> positions;
    SequenceTimer gpsTimer;
    if (!follower)
        positions = std::make_unique<PositionStepping>(simulator.console(), simulator.settings(),
                                                       GpsViewFile(viewFolder, model));
    if (positions && gpsd)
        positions->useGpsd(gpsdHost, gpsdPort, gpsTimer);
    else if (positions && !track.points.empty())
        positions->useTrack(std::move(track), QFileInfo(commandLine.values().gps).fileName(),
                            commandLine.values().gpsRate, trackStart, gpsTimer);
    // Remote callers (D-Bus, MQTT) share one bounded line of commands and one state.
    ConsoleCommandQueue remoteCommands(simulator.console());
    ConsoleStateWatch remoteState(simulator.console(), remoteCommands);
    const auto warn = [model](const QString& line) {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(model), qUtf8Printable(line));
    };
    // On a broker: leading (state out, commands in) or following (the panel alone).
    std::unique_ptr<MqttClient> mqtt;
    std::unique_ptr<MqttLeader> leader;
    std::unique_ptr<MqttFollower> follow;
    if (const std::optional<MqttUrl>& url = follower ? broker.follow : broker.lead) {
        MqttClient::Options o;
        o.url = *url;
        if (!follower)
            o.will = MqttLeader::willFor(MqttTopics(url->bus));
        mqtt = std::make_unique<MqttClient>(o);
        QObject::connect(mqtt.get(), &MqttClient::notice, mqtt.get(), warn);
        if (follower)
            follow = std::make_unique<MqttFollower>(simulator.console(), simulator.data(), simulator.settings(),
                                                    *mqtt, warn);
        else
            leader = std::make_unique<MqttLeader>(remoteCommands, remoteState, *mqtt);
        if (follow && broker.announce)
            follow->setAnnounce(&announcements);
        if (leader)
            leader->tellAnnouncements(announcements);
        mqtt->start();
    }
    // Without a session bus the simulator runs on, only not remotely. A follower takes no commands.
    std::unique_ptr<RemoteConsole> remote;
    if (!follower) {
        remote = std::make_unique<RemoteConsole>(simulator.console(), remoteCommands, remoteState);
        if (QString why; !remote->registerOn(values.instance, &why))
            warn(QStringLiteral("remote control unavailable: ") + why);
    }
    const int status = app.exec();
    lastSave.disarm();
    // The settings are saved; a sound server or driver that hangs does not keep the process.
    teardown.start(status, std::chrono::seconds(5),
                   model.toStdString() + ": still ending after 5 s (a sound output not answering?): ended without waiting");
    return status;
}
