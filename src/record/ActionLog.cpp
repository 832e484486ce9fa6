/*
 * Turns what happens on a console into timed log entries and writes them out as a recording
 * script. The constructor sets the clock, notes the backlight and late-night state and then
 * connects to the console, so the noted state is the one that holds before the first logged
 * action. Each connected signal builds a ConsoleCommand and hands it to add(), which stamps it
 * with the time since the epoch. script() reads that list and the noted state without changing
 * them, so it can be called again as the log grows.
 */
#include "record/ActionLog.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

#include "console/frmCtl.h"
#include "record/RecordScript.h"

namespace {

using Kind = ConsoleCommand::Kind;

ConsoleCommand command(Kind kind)
{
    ConsoleCommand c;
    c.kind = kind;
    return c;
}

ConsoleCommand onOff(Kind kind, bool on)
{
    ConsoleCommand c = command(kind);
    c.on = on;
    return c;
}

ConsoleCommand backlight(int index)
{
    ConsoleCommand c = command(Kind::Backlight);
    c.backlight = index;
    return c;
}

} // namespace

ActionLog::ActionLog(frmCtl& console, QObject* parent) : QObject(parent)
{
    // std::function needs a copyable callable, so the timer is shared: copies of the lambda read
    // the same one. The first call starts it.
    setClock([steady = std::make_shared<QElapsedTimer>()] {
        if (!steady->isValid())
            steady->start();
        return steady->elapsed();
    });
    start_.backlight = console.backlightIndex();
    start_.lateNight = console.Check2->isChecked();
    watch(console);
}

void ActionLog::setClock(std::function<qint64()> ms)
{
    clock_ = std::move(ms);
    // Reading the clock here makes this moment time 0, whatever value it gives: a clock at 5000
    // now and 5250 later yields 250. Entries logged before a change of clock keep their old times.
    epoch_ = clock_();
}

qint64 ActionLog::nowMs() const
{
    return clock_() - epoch_;
}

// Connected after the console's own handlers, so an action is logged once it ran.
void ActionLog::watch(frmCtl& c)
{
    connect(c.Command2[0], &QPushButton::clicked, this, [this] { add(command(Kind::Back)); });
    connect(c.Command2[1], &QPushButton::clicked, this, [this] { add(command(Kind::Next)); });
    // Read inside the handler, once the click has toggled the button, so the new state is logged.
    connect(c.Check1, &QPushButton::clicked, this, [this, &c] { add(onOff(Kind::Clear, c.Check1->isChecked())); });
    for (int i = 0; i < 3; ++i)
        connect(c.Option4[std::size_t(i)], &QRadioButton::clicked, this, [this, i] { add(backlight(i)); });
    connect(c.Check2, &QCheckBox::clicked, this, [this, &c] { add(onOff(Kind::LateNight, c.Check2->isChecked())); });
    connect(c.cmdTapeNext, &QPushButton::clicked, this, [this] { add(command(Kind::TapeNext)); });
    connect(c.cmdTapeBack, &QPushButton::clicked, this, [this] { add(command(Kind::TapeBack)); });
    connect(c.cmdTapeStop, &QPushButton::clicked, this, [this] { add(command(Kind::TapeStop)); });
    connect(&c, &frmCtl::routeEntered, this, [this](const QString& route, int section) {
        ConsoleCommand r = command(Kind::Route);
        // As keyed in when a script can key it, else the number it stands for.
        r.route = ConsoleCommand::routeError(route) ? QString::number(route.toLongLong()) : route;
        r.section = QString::number(section);
        add(r);
    });
    connect(&c, &frmCtl::jumpedTo, this, [this](int stop) {
        ConsoleCommand g = command(Kind::GoTo);
        g.stop = stop;
        add(g);
    });
}

void ActionLog::add(const ConsoleCommand& command)
{
    const qint64 ms = nowMs();
    // Past what a script may hold nothing more can be rendered.
    if (entries_.size() >= kMaxEntries || ms > RecordScript::kMaxMs) {
        // Once set this stays set, and script() then says in its header that actions are absent.
        // added() is not emitted for a dropped action.
        full_ = true;
        return;
    }
    entries_.push_back({ms, command});
    Q_EMIT added();
}

QString ActionLog::seconds(qint64 ms)
{
    // The remainder is padded to three digits: 12045 gives "12.045", where plain numbers would
    // give "12.45".
    return QStringLiteral("%1.%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString ActionLog::script(qint64 endMs, const QString& note, std::optional<qint64> startMs) const
{
    // At least 1, so that a start clamped to endMs - 1 is still 0 or more and lies before the end.
    endMs = std::clamp<qint64>(endMs, 1, RecordScript::kMaxMs);
    if (startMs)
        startMs = std::clamp<qint64>(*startMs, 0, endMs - 1);
    bool started = !startMs || *startMs == 0;
    QString out = QStringLiteral("# Console actions of the simulator, in the order it ran them\n");
    const QString settings = start_.settingsFile.isEmpty() ? QStringLiteral("FD-630.in4") : start_.settingsFile;
    // The path stands in single quotes for a shell, so a quote within it closes the string, adds
    // an escaped quote and opens it again: a'b becomes 'a'\''b'.
    out += QStringLiteral("# Render it again: fd-record --settings '%1' --script THIS-FILE -o video.webm\n")
               .arg(QString(settings).replace(u'\'', QStringLiteral("'\\''")));
    for (const QString& line : note.split(u'\n', Qt::SkipEmptyParts))
        out += QStringLiteral("# ") + line + u'\n';
    if (full_)
        out += QStringLiteral("# The log was full: later actions were not kept.\n");
    // The console as it started, whatever the settings file holds by the time it is rendered.
    out += QStringLiteral("0.000 ") + backlight(start_.backlight).text() + u'\n';
    out += QStringLiteral("0.000 ") + onOff(Kind::LateNight, start_.lateNight).text() + u'\n';
    if (startMs && *startMs == 0)
        out += QStringLiteral("0.000 start\n");
    // Entries are in time order, so the first one past endMs ends the loop; one exactly at endMs
    // is still written.
    for (const Entry& e : entries_) {
        if (e.ms > endMs)
            break;
        // The start comes after what was done before it, in the same millisecond too.
        if (!started && e.ms > *startMs) {
            out += seconds(*startMs) + QStringLiteral(" start\n");
            started = true;
        }
        out += seconds(e.ms) + u' ' + e.command.text() + u'\n';
    }
    // No action came later than the start, so the loop never wrote its line.
    if (!started)
        out += seconds(*startMs) + QStringLiteral(" start\n");
    out += seconds(endMs) + QStringLiteral(" end\n");
    return out;
}
