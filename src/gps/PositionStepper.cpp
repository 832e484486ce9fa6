/*
 * Carries position fixes to the console as stop changes. fix() first has followRoute() load the
 * positions of the current route into rule_, then passes the fix to that rule and runs the step it
 * yields through actions_. Control also comes back: when the console shows a stop or refuses a
 * step, the rule is set to the stop on display. rule_ is empty while no usable positions are
 * loaded, which indicator() reports as no fix.
 */
#include "gps/PositionStepper.h"

#include <QFile>
#include <QPointer>
#include <cstdio>

#include "console/RouteEntry.h"
#include "console/frmCtl.h"
#include "core/DataIo.h"
#include "gps/PositionSource.h"
#include "settings/SettingsStore.h"

PositionStepper::PositionStepper(frmCtl& console, const SettingsStore& settings, QObject* parent)
    : QObject(parent), console_(console), settings_(settings), actions_(console)
{
    // A route set again is a new run: the progress begins again (the file is read again too).
    connect(&console_, &frmCtl::routeSet, this, [this] {
        // Clearing both keys makes the next followRoute() miss its early return, even for the same
        // route and record count.
        routeFile_.clear();
        routeRecords_ = -1;
    });
    connect(&console_, &frmCtl::stopShown, this, [this](int number, const QString&) {
        // followRoute() may replace the rule, so it runs before the stop number is handed over.
        followRoute();
        if (rule_)
            rule_->setShownStop(number);
    });
}

void PositionStepper::setEnabled(bool on)
{
    if (enabled_ == on)
        return;
    enabled_ = on;
    // Stepping goes on from what the display shows now, not from a stop the rule held earlier.
    if (rule_)
        rule_->setShownStop(shownStop());
    Q_EMIT indicatorChanged();
}

void PositionStepper::attach(PositionSource& source)
{
    // The reason fix() returns is dropped on this path; only a direct caller gets it.
    connect(&source, &PositionSource::fix, this, &PositionStepper::fix);
    connect(&source, &PositionSource::noFix, this, &PositionStepper::noFix);
    connect(&source, &PositionSource::receiverMode, this, [this](const QString& mode) { mode_ = mode; });
}

int PositionStepper::shownStop() const
{
    // CurrentIndex counts from 0, the rule's stops from 1: index 0 is stop 1.
    return console_.data().CurrentIndex + 1;
}

void PositionStepper::followRoute()
{
    const DataIo& data = console_.data();
    if (data.RouteText.isEmpty()) {
        rule_.reset();
        routeFile_.clear();
        return;
    }
    const QString file = RouteEntry::withSeparator(settings_.Text2[0]) + RouteEntry::routeNumber(data.RouteText) +
                         QStringLiteral(".hy3");
    // The keys are stored before the file is opened, so a missing or faulty file is read and
    // reported once, not again with each fix.
    if (file == routeFile_ && data.RecordCount == routeRecords_)
        return;
    routeFile_ = file;
    routeRecords_ = data.RecordCount;
    rule_.reset();
    problems_.clear();
    const QString path = StopPositions::pathFor(file);
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        problems_ << QStringLiteral("%1: %2").arg(path, in.errorString());
    } else if (in.size() > (qint64(1) << 20)) {
        problems_ << QStringLiteral("%1: larger than 1 MB, not a positions file").arg(path);
    } else {
        // Stop k's name lands at index k - 1, where StopPositions looks for it.
        QStringList names;
        for (int k = 1; k <= data.RecordCount; ++k)
            names << data.Table(k).Chimei;
        StopPositions positions;
        QString error;
        if (!positions.read(in.readAll(), data.RecordCount, &error, names))
            problems_ << QStringLiteral("%1: %2").arg(path, error);
        else {
            for (const QString& p : positions.problems())
                problems_ << QStringLiteral("%1: %2").arg(path, p);
            rule_.emplace(positions.stops());
            if (rule_->status() == RouteProgress::Status::NoRoute) {
                problems_ << QStringLiteral("%1: fewer than two stops have a position").arg(path);
                // Dropping the rule here means that a rule which is kept has a line to measure
                // against.
                rule_.reset();
            } else {
                // A new rule assumes stop 1; positions loaded midway along a route must start from
                // the stop on display.
                rule_->setShownStop(shownStop());
            }
        }
    }
    for (const QString& p : problems_)
        std::fprintf(stderr, "%s\n", qUtf8Printable(p));
    Q_EMIT indicatorChanged();
}

QString PositionStepper::fix(GeoPoint position, qint64 timeMs)
{
    Q_UNUSED(timeMs);
    hadFix_ = true;
    lostFix_ = false;
    // The age in statusText() counts from the fix's arrival, not from timeMs.
    sinceFix_.start();
    followRoute();
    if (!rule_) {
        Q_EMIT indicatorChanged();
        if (console_.data().RouteText.isEmpty())
            return QStringLiteral("系統が設定されていません");
        return problems_.isEmpty() ? QStringLiteral("停留所の位置がありません") : problems_.constFirst();
    }
    const RouteProgress::Step step = rule_->fix(position);
    Q_EMIT indicatorChanged();
    if (!enabled_ || step.kind == RouteProgress::Step::Kind::None) {
        // The rule has already taken its step's stop as shown. With stop 4 on display and stepping
        // off, a step to 5 would leave the rule one stop ahead of the console unless it is put
        // back.
        rule_->setShownStop(shownStop());
        return {};
    }
    ConsoleCommand command;
    if (step.kind == RouteProgress::Step::Kind::Next) {
        command.kind = ConsoleCommand::Kind::Next;
    } else {
        command.kind = ConsoleCommand::Kind::GoTo;
        command.stop = step.stop;
    }
    // The callback checks this pointer, so a result that comes after the stepper is destroyed
    // touches nothing.
    QPointer<PositionStepper> self(this);
    const ActionResult now = actions_.run(command, [self, command](const ActionResult& r) {
        if (!self)
            return;
        // Refused: the rule goes on from what the console shows.
        if (r.refused() && self->rule_)
            self->rule_->setShownStop(self->shownStop());
        Q_EMIT self->stepped(command, r);
    });
    Q_UNUSED(now);
    return {};
}

void PositionStepper::noFix(const QString& why)
{
    // The rule and its progress are kept, so the next fix goes on from the last place on the line.
    lostFix_ = true;
    lostWhy_ = why;
    mode_.clear();
    Q_EMIT indicatorChanged();
}

PositionStepper::Indicator PositionStepper::indicator() const
{
    if (!enabled_)
        return Indicator::Off;
    // A missing rule must be ruled out before its status is read.
    if (!hadFix_ || lostFix_ || !rule_ || rule_->status() == RouteProgress::Status::NoFix)
        return Indicator::NoFix;
    return rule_->status() == RouteProgress::Status::OffRoute ? Indicator::OffRoute : Indicator::OnRoute;
}

QString PositionStepper::statusText() const
{
    QString text;
    switch (indicator()) {
    case Indicator::Off:
        text = QStringLiteral("GPS: 位置で送らない");
        break;
    case Indicator::NoFix:
        text = QStringLiteral("GPS: 測位なし");
        if (lostFix_ && !lostWhy_.isEmpty())
            text += QStringLiteral("（%1）").arg(lostWhy_);
        else if (hadFix_ && !rule_)
            text = QStringLiteral("GPS: 停留所の位置がありません");
        break;
    case Indicator::OnRoute:
        // indicator() gives this state and the next only when rule_ is set, so it can be read
        // unchecked.
        text = QStringLiteral("GPS: 経路上（経路から %1 m）").arg(qRound(rule_->offset()));
        break;
    case Indicator::OffRoute:
        text = QStringLiteral("GPS: 経路外（経路から %1 m）").arg(qRound(rule_->offset()));
        break;
    }
    // Whole seconds, cut off: 2900 ms reads as 2.
    if (hadFix_ && sinceFix_.isValid())
        text += QStringLiteral("　最後の位置: %1 秒前").arg(sinceFix_.elapsed() / 1000);
    if (!mode_.isEmpty() && !lostFix_)
        text += QStringLiteral("（%1）").arg(mode_);
    return text;
}
