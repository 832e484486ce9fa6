/*
 * Takes a snapshot of the console and panel, and converts it to and from the named values that
 * remote callers receive. toJson() builds on toVariantMap(), and fromVariantMap() reads the same
 * keys back, so a new field needs its key in both map functions. A field left out of them still
 * counts in sameAs().
 */
#include "console/ConsoleState.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QPushButton>
#include <QStringList>

#include "console/InputGate.h"
#include "console/frmCtl.h"
#include "controls/digit/DegitText.h"
#include "controls/digit/M_Degit.h"
#include "core/DataIo.h"
#include "panel/Form1.h"

namespace {

QStringList fareList(const std::array<QString, 6>& fares)
{
    // Dark digits stay in as empty strings, so the list has six entries and entry 0 is digit 1.
    QStringList l;
    for (const QString& f : fares)
        l << f;
    return l;
}

} // namespace

ConsoleState ConsoleState::of(frmCtl& console)
{
    const DataIo& data = console.data();
    // Fields not filled in below keep their defaults: with no records loaded the route is empty
    // and section, stop count and stop number are 0.
    ConsoleState s;
    // A route that has loaded (its lamp test may still run) ...
    if (data.RecordCount > 0) {
        s.route = data.RouteText;
        s.section = data.StartSection;
        s.stopCount = data.RecordCount;
    }
    s.lampTest = console.gate().isRefusing();
    // ... and the stop the panel shows, not the one a step is still playing its sound for.
    const int shown = console.shownStop();
    // During a lamp test the route and stop count are reported but the stop stays 0 with no name,
    // and no pending stop is given.
    if (data.RecordCount > 0 && shown > 0 && !s.lampTest) {
        s.stopNumber = shown;
        s.stopName = data.Table(shown).Chimei;
        // CurrentIndex counts from 0 and shown from 1. With stop 4 on the panel, CurrentIndex 3
        // means nothing is pending, while 4 reports stop 5 as pending.
        if (data.CurrentIndex + 1 != shown)
            s.pendingStop = data.CurrentIndex + 1;
    }
    // The panel's digits are indexed 1 to 6, the fares array 0 to 5. Trimming drops the blanks
    // around a number, so a digit showing only blanks reads as "".
    for (int i = 1; i <= 6; ++i) {
        const M_Degit* d = console.panel().Degit[std::size_t(i)];
        s.fares[std::size_t(i - 1)] =
            DegitText::visible(d->Value(), {d->Keta(), d->ZeroMode(), d->Shift(), d->FillZero()}).trimmed();
    }
    static const char* const kModes[] = {"off", "on1", "on2"};
    // The index is not checked here: it must be 0, 1 or 2, in the order of kModes.
    s.backlight = QLatin1String(kModes[console.backlightIndex()]);
    s.lateNight = console.Check2->isChecked();
    s.cleared = console.Check1->isChecked();
    s.busy = console.inputClosed();
    return s;
}

QVariantMap ConsoleState::toVariantMap() const
{
    return {
        {QStringLiteral("route"), route},
        {QStringLiteral("section"), section},
        {QStringLiteral("stop_number"), stopNumber},
        {QStringLiteral("stop_count"), stopCount},
        {QStringLiteral("stop_name"), stopName},
        {QStringLiteral("fares"), fareList(fares)},
        {QStringLiteral("backlight"), backlight},
        {QStringLiteral("late_night"), lateNight},
        {QStringLiteral("cleared"), cleared},
        {QStringLiteral("busy"), busy},
        {QStringLiteral("lamp_test"), lampTest},
        {QStringLiteral("pending_stop"), pendingStop},
        {QStringLiteral("pending"), pending},
        {QStringLiteral("time_ms"), timeMs},
    };
}

QJsonObject ConsoleState::toJson() const
{
    QJsonObject o = QJsonObject::fromVariantMap(toVariantMap());
    // Whole milliseconds, not a double's rounding of them.
    o[QStringLiteral("time_ms")] = timeMs;
    return o;
}

// Nothing is reported for a missing key or one of the wrong type: it becomes an empty string, 0 or
// false, so a partial map still gives a usable state.
ConsoleState ConsoleState::fromVariantMap(const QVariantMap& m)
{
    ConsoleState s;
    s.route = m.value(QStringLiteral("route")).toString();
    s.section = m.value(QStringLiteral("section")).toInt();
    s.stopNumber = m.value(QStringLiteral("stop_number")).toInt();
    s.stopCount = m.value(QStringLiteral("stop_count")).toInt();
    s.stopName = m.value(QStringLiteral("stop_name")).toString();
    // value() returns an empty string past the end, so a list shorter than six leaves the
    // remaining fares empty; extra entries are ignored.
    const QStringList fares = m.value(QStringLiteral("fares")).toStringList();
    for (std::size_t i = 0; i < s.fares.size(); ++i)
        s.fares[i] = fares.value(int(i));
    s.backlight = m.value(QStringLiteral("backlight")).toString();
    s.lateNight = m.value(QStringLiteral("late_night")).toBool();
    s.cleared = m.value(QStringLiteral("cleared")).toBool();
    s.busy = m.value(QStringLiteral("busy")).toBool();
    s.lampTest = m.value(QStringLiteral("lamp_test")).toBool();
    s.pendingStop = m.value(QStringLiteral("pending_stop")).toInt();
    s.pending = m.value(QStringLiteral("pending")).toInt();
    s.timeMs = m.value(QStringLiteral("time_ms")).toLongLong();
    return s;
}

bool ConsoleState::sameAs(const ConsoleState& other) const
{
    // The copy takes over the other's time so that the defaulted comparison can do the rest,
    // including any field added later.
    ConsoleState a = *this;
    a.timeMs = other.timeMs;
    return a == other;
}
