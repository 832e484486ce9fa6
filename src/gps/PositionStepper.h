#pragma once
// Steps the console by position: fixes from any source go through the route rule
// of the route now set (its "<route>pos.csv"), and the steps it yields run as the
// console's own actions ("データ送り", or a jump to a stop) with the console's rules.
// The driver's own steps are followed: the rule goes on from the stop shown.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <optional>

#include "console/ConsoleActions.h"
#include "gps/RouteProgress.h"

class PositionSource;
class frmCtl;
class SettingsStore;

class PositionStepper : public QObject {
    Q_OBJECT
public:
    enum class Indicator { Off, NoFix, OnRoute, OffRoute };

    PositionStepper(frmCtl& console, const SettingsStore& settings, QObject* parent = nullptr);

    // "位置で送る": while off, fixes are followed but step nothing.
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }

    // A fix from any source, with the time it was taken (ms since 1970; 0: now).
    // Returns why it cannot step the display (no route set, no positions), else "".
    QString fix(GeoPoint position, qint64 timeMs);
    void noFix(const QString& why);
    void attach(PositionSource& source);

    Indicator indicator() const;
    // What the indicator's tooltip and the context menu say: the state, the fix's
    // receiver mode when known, its age.
    QString statusText() const;
    // The problems of the positions file of the route now set, when it has any.
    const QStringList& positionProblems() const { return problems_; }

Q_SIGNALS:
    void indicatorChanged();
    // A step the rule asked for and what became of it.
    void stepped(const ConsoleCommand& command, const ActionResult& result);

private:
    void followRoute();
    int shownStop() const;

    frmCtl& console_;
    const SettingsStore& settings_;
    ConsoleActions actions_;
    bool enabled_ = true;
    QString routeFile_;   // the fare file whose positions the rule has
    int routeRecords_ = -1;
    std::optional<RouteProgress> rule_;
    QStringList problems_;
    bool hadFix_ = false;
    bool lostFix_ = false;
    QString lostWhy_;
    QElapsedTimer sinceFix_;
    QString mode_;   // the receiver's, when its source says
};
