/*
 * Turns what arrives from the leader's bus into steps on this panel. A state message may first
 * start a step early from its pending stop; then the differences from what is shown become a plan,
 * which is applied to the console's controls. Event messages serve only the spoken announcements.
 * The state last applied is remembered and is the base of the next plan, so the order is compute,
 * apply, remember.
 */
#include "mqtt/MqttFollower.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <cstdlib>

#include "console/ConsoleState.h"
#include "mqtt/AnnouncementTap.h"
#include "console/RouteEntry.h"
#include "console/frmCtl.h"
#include "controls/digit/M_Degit.h"
#include "controls/stopname/ChimeiCtl_B.h"
#include "core/DataIo.h"
#include "panel/Form1.h"
#include "settings/SettingsStore.h"

MqttFollower::MqttFollower(frmCtl& console, DataIo& data, const SettingsStore& settings, MqttClient& client,
                           std::function<void(const QString&)> warn, QObject* parent)
    : QObject(parent),
      console_(console),
      data_(data),
      settings_(settings),
      client_(client),
      topics_(client.options().url.bus),
      warn_(std::move(warn))
{
    connect(&client_, &MqttClient::messageReceived, this, &MqttFollower::onMessage);
    client_.subscribe(topics_.state(), 1);
    client_.subscribe(topics_.event(), 1);
}

void MqttFollower::onMessage(const MqttMessage& m)
{
    if (topics_.kindOf(m.topic) == MqttTopics::Kind::Event) {
        const std::optional<QJsonObject> e = MqttPayload::readObject(m.payload);
        // Until setAnnounce() has given a voice, events are dropped here, as are payloads that are
        // not a JSON object.
        if (!voice_ || !e || e->value(QStringLiteral("event")).toString() != QLatin1String("announcement"))
            return;
        // One heard to its end on the leader plays out here too (this voice may lag a little).
        if (e->value(QStringLiteral("on")).toBool())
            voice_->speak(e->value(QStringLiteral("text")).toString());
        else if (e->value(QStringLiteral("ended")).toString() != QLatin1String("finished"))
            voice_->stop();
        return;
    }
    if (topics_.kindOf(m.topic) != MqttTopics::Kind::State)
        return;
    const std::optional<QJsonObject> o = MqttPayload::readObject(m.payload);
    if (!o)
        return;
    const ConsoleState state = ConsoleState::fromVariantMap(o->toVariantMap());
    const FollowedState leader = FollowedState::of(state);
    // The leader's step sound plays before its panel shows the stop: so does this one's.
    if (announce_ && !routeMissing_ && state.pendingStop > 0 && state.pendingStop != stepped_ &&
        leader.route == shown_.route && leader.section == shown_.section && !shown_.lampTest) {
        // Remembering the stop makes this happen once for a pending step: with stop 4 shown and 5
        // pending, StepTo(5) runs and stepped_ becomes 5, so a repeated state with 5 pending is
        // passed over. When the leader then shows stop 5, apply() finds 5 in stepped_ and only
        // draws it, without a second sound.
        stepped_ = state.pendingStop;
        console_.StepTo(std::int16_t(stepped_));
    }
    const FollowerPlan plan = FollowerPlan::compute(leader, shown_);
    if (!plan.empty())
        apply(plan, leader);
    Q_EMIT followed();
}

void MqttFollower::blank()
{
    Form1& panel = console_.panel();
    panel.ChimeiCtl->SetChimei(QString());
    for (int i = 1; i <= 6; ++i)
        panel.Degit[std::size_t(i)]->ResetDegit(false);
}

void MqttFollower::apply(const FollowerPlan& plan, const FollowedState& leader)
{
    Form1& panel = console_.panel();
    if (plan.backlight) {
        console_.Option4[std::size_t(*plan.backlight)]->setChecked(true);
        // setChecked() emits toggled but not clicked, so the click handler is called by hand.
        console_.Option4_Click(*plan.backlight);
    }
    if (plan.lateNight)
        console_.Check2->setChecked(*plan.lateNight);
    bool fresh = false;
    if (plan.loadRoute) {
        const QString route = RouteEntry::routeNumber(plan.loadRoute->route);
        const QString file = RouteEntry::withSeparator(settings_.Text2[0]) + route + QStringLiteral(".hy3");
        const DataIo::LoadResult r = data_.LoadRoute(file, plan.loadRoute->route, std::int16_t(plan.loadRoute->section));
        // Stays set until another load succeeds. Meanwhile lamp test, stop and clear are skipped,
        // while backlight and late night still follow.
        routeMissing_ = !r.ok;
        if (routeMissing_) {
            warn_(QStringLiteral("route %1 of the leader: %2 (%3)").arg(plan.loadRoute->route, r.message, file));
            // Takes the previous route's text and digits away, since they would not belong to the
            // leader's route.
            blank();
        }
        fresh = true;
    }
    if (!routeMissing_) {
        if (plan.lampTest) {
            panel.ChimeiCtl->SetChimei(QStringLiteral("系統選別中"));
            for (int i = 1; i <= 6; ++i)
                panel.Degit[std::size_t(i)]->ResetDegit(true);
        }
        // A stop beyond the last row of the route loaded here leaves both index and display alone.
        if (plan.stop && *plan.stop <= data_.lastRow()) {
            // The index is one less than the stop number, so stop 5 gives 4; it moves even when
            // the stop is not drawn.
            data_.CurrentIndex = std::int16_t(*plan.stop - 1);
            if (plan.drawStop) {
                // After a route's lamp test every fare digit starts from 0, as on the console.
                if (fresh || shown_.lampTest)
                    for (int i = 1; i <= 6; ++i)
                        panel.Degit[std::size_t(i)]->setValue(QVariant(0));
                // Only a move to a neighbouring stop is a step, in either direction: 4 to 5 or 5
                // to 4. A jump from 4 to 7, a fresh route or the end of a lamp test is drawn
                // directly.
                const bool oneStep = !fresh && !shown_.lampTest && std::abs(*plan.stop - shown_.stopNumber) == 1;
                if (announce_ && oneStep && stepped_ != *plan.stop)
                    console_.StepTo(std::int16_t(*plan.stop));   // with its sound, as the leader stepped
                else
                    console_.DispData(std::int16_t(*plan.stop));
                // Forgotten once drawn, so a later return to the same stop can be stepped with its
                // sound again.
                stepped_ = 0;
            }
        }
        if (plan.clear) {
            console_.Check1->setChecked(*plan.clear);
            console_.Check1_Click();
        }
    }
    // Stored even when the route was missing, so the next plan is computed from this state and not
    // from an older one.
    shown_ = leader;
}
