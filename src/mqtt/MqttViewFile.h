#pragma once
// The broker options kept in the simulator's own view file (<folder>/<model>.view.ini,
// section [Mqtt]), for a machine that always leads or follows the same bus:
//   Url=mqtt[s]://…/BUS     lead the bus (as --mqtt)
//   Follow=mqtt[s]://…/BUS  show its panel (as --follow)
//   CaFile=PATH             the CA certificates of an mqtts:// broker (as --mqtt-ca)
//   Announce=true           a follower plays the sounds and speech too (as --announce)
// The command line wins, option by option. A value that cannot be used is one line and
// no broker at all, never a half-configured one; a password in a file that others may
// read is not used (as ssh does with a private key).
#include <QString>
#include <QStringList>
#include <optional>

#include "mqtt/MqttUrl.h"

class MqttViewFile {
public:
    MqttViewFile(const QString& folder, const QString& modelName);

    // What the command line gave.
    struct Given {
        std::optional<MqttUrl> lead;     // --mqtt (with --mqtt-ca in caFile)
        std::optional<MqttUrl> follow;   // --follow
        bool announce = false;           // --announce
        QString caFile;                  // --mqtt-ca
        bool gps = false;                // --gps: a follower takes no positions
    };
    // What to run.
    struct Choice {
        std::optional<MqttUrl> lead;
        std::optional<MqttUrl> follow;
        bool announce = false;
        QStringList problems;   // one line each for stderr ("PATH: [Mqtt] …")
        QString usageError;     // an option given that nothing goes with: exit 2
    };

    Choice resolve(const Given& given) const;

    const QString& path() const { return path_; }

private:
    QString path_;
};
