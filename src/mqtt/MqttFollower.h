#pragma once
// A panel that shows what the leader of a bus shows: the leader's state (retained,
// so a follower started late sees it at once), turned by FollowerPlan into the
// panel's own steps, with the route's fares and names from this simulator's data folder.
#include <QObject>
#include <QString>
#include <functional>

#include "mqtt/FollowerPlan.h"
#include "mqtt/MqttClient.h"
#include "mqtt/MqttTopics.h"

class AnnouncementTap;
class DataIo;
class SettingsStore;
class frmCtl;

class MqttFollower : public QObject {
    Q_OBJECT
public:
    // `console` is this simulator's console, never shown; `warn` takes one line for stderr.
    MqttFollower(frmCtl& console, DataIo& data, const SettingsStore& settings, MqttClient& client,
                 std::function<void(const QString&)> warn, QObject* parent = nullptr);

    // Steps are taken with their sounds, as the leader's console takes them (a step
    // whose sound plays on the leader starts its sound here at the same time), and the
    // leader's announcements are spoken through `voice` (may be null: sounds only).
    void setAnnounce(AnnouncementTap* voice)
    {
        announce_ = true;
        voice_ = voice;
    }

    // What this panel shows now, as far as the leader's state goes.
    const FollowedState& shown() const { return shown_; }

    // Runs a plan on the panel (public for tests that drive the panel without a broker).
    void apply(const FollowerPlan& plan, const FollowedState& leader);

Q_SIGNALS:
    // The panel has been brought in step with a state received.
    void followed();

private:
    void onMessage(const MqttMessage& m);
    void blank();

    frmCtl& console_;
    DataIo& data_;
    const SettingsStore& settings_;
    MqttClient& client_;
    MqttTopics topics_;
    std::function<void(const QString&)> warn_;
    FollowedState shown_;
    bool routeMissing_ = false;
    bool announce_ = false;
    AnnouncementTap* voice_ = nullptr;
    int stepped_ = 0;   // the stop whose step (and sound) has been taken here ahead of the leader's panel
};
