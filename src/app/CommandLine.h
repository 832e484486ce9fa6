#pragma once
// The simulator's command-line options. Parsed before any window exists, so
// --help and --version work without a display; Qt's own options (-platform …)
// are accepted and left to QApplication.
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>

#include "mqtt/MqttUrl.h"

class CommandLine {
public:
    // What main() does after parsing.
    enum class Action { Run, Exit };

    struct Result {
        Action action = Action::Run;
        int exitCode = 0;     // for Exit: 0 after --help/--version, 2 on a usage error
        QString out;          // for stdout
        QString err;          // for stderr (already prefixed with the program's name)
    };

    // What the options set, for a run.
    struct Values {
        QString settingsFile;   // absolute; empty: the default place
        QString instance;       // the remote-control name's suffix; empty: the default name
        std::optional<QString> fullscreen;   // the passenger screen's screen; "": the panel's own
        std::optional<MqttUrl> mqtt;         // the broker and bus to lead on
        std::optional<MqttUrl> follow;       // the broker and bus to follow: the panel alone
        bool announce = false;               // a follower plays the sounds and speech too
        QString mqttCa;                      // --mqtt-ca, also for the view file's broker
        QString gps;            // "gpsd[://HOST[:PORT]]" or a track file; empty: none
        double gpsRate = 1;     // a track's pace
        QString gpsStart;       // where in the track to begin
        QString logActions;     // absolute; the console's actions as a recording script
    };

    explicit CommandLine(QString programName = QStringLiteral("FD-630"));

    Result parse(const QStringList& arguments);
    const Values& values() const { return values_; }

    // "FD-630 4.0.12"
    static QString versionText();
    // --gps names a track file rather than gpsd.
    static bool isTrack(const QString& gps);

private:
    QString helpText() const;

    QString programName_;
    QCommandLineParser parser_;
    QCommandLineOption help_;
    QCommandLineOption version_;
    QCommandLineOption settings_;
    QCommandLineOption instance_;
    QCommandLineOption fullscreen_;
    QCommandLineOption mqtt_;
    QCommandLineOption follow_;
    QCommandLineOption mqttCa_;
    QCommandLineOption announce_;
    QCommandLineOption gps_;
    QCommandLineOption gpsRate_;
    QCommandLineOption gpsStart_;
    QCommandLineOption logActions_;
    Values values_;
};
