#include "PanelSnapshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "app/HeadlessSimulator.h"
#include "app/Simulator.h"
#include "console/RouteEntry.h"
#include "console/SequenceTimer.h"
#include "console/frmCtl.h"
#include "controls/stopname/ChimeiCtl_B.h"
#include "controls/stopname/ChimeiScroll.h"
#include "controls/stopname/ScrollClock.h"
#include "core/DataIo.h"
#include "panel/Form1.h"
#include "preview/SeirikenPreview.h"
#include "preview/SetPlgin.h"
#include "preview/TicketPreviewQueue.h"
#include "settings/SettingsStore.h"
#include "settings/frmOption.h"
#include "sound/AudioEngine.h"

namespace {

// Speech that is there but says nothing: the console then looks as it does with a
// working speech engine ("音合使用可"), and a picture makes no sound.
class SilentSpeech : public SpeechEngine {
public:
    void stop() override {}
    void speak(const QString&) override {}
    bool query() override { return false; }
    void adjust(QWidget*, const QString&) override {}
};

// The lamp test and every other timed step run at once.
class ImmediateSequenceTimer final : public SequenceTimer {
public:
    void singleShot(int, QObject*, std::function<void()> step) override { step(); }
};

// Scroll time moves only when we move it.
class ManualScrollClock final : public ScrollClock {
public:
    qint64 nowMs() const override { return now; }
    qint64 now = 0;
};

PanelSnapshot::Result failure(int exit, const QString& error)
{
    PanelSnapshot::Result r;
    r.exit = exit;
    r.error = error;
    return r;
}

} // namespace

QImage PanelSnapshot::enlarged(const QImage& image, int scale)
{
    if (scale <= 1 || image.isNull())
        return image;
    return image.scaled(image.width() * scale, image.height() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

PanelSnapshot::Result PanelSnapshot::take(const SnapshotRequest& req)
{
    ImmediateSequenceTimer timer;
    ManualScrollClock clock;
    HeadlessSimulator::Setup setup;
    setup.settingsFile = req.settingsFile;
    setup.scrollClock = &clock;
    setup.sequenceTimer = &timer;
    setup.speechFactory = [] { return std::make_unique<SilentSpeech>(); };
    HeadlessSimulator::Started started = HeadlessSimulator::start(std::move(setup));
    if (!started.simulator)
        return failure(started.exit, started.error);
    HeadlessSimulator& headless = *started.simulator;
    const QStringList earlyNotes = started.notes;
    auto shown = [&headless](const QString& during) {
        return failure(kUnusable, QStringLiteral("the simulator showed a message %1: %2")
                                      .arg(during, headless.takeMessages().join(QStringLiteral("; "))));
    };
    Simulator& sim = headless.simulator();

    SettingsStore& s = sim.settings();
    frmCtl& c = sim.console();
    // Sounds would only delay the display (a synchronous stepping sound shows
    // the stop when it ends); the picture is the same without them.
    for (QString& sound : s.txtSelectSound)
        sound.clear();
    if (req.dataFolderGiven) {
        s.Text2[0] = req.dataFolder;
        s.Text2[1] = req.dataFolder;   // the announcements beside the routes, as in samples/data
    }
    if (!req.plugin.isEmpty()) {
        if (!QFileInfo(req.plugin).isFile())
            return failure(kUsage, QStringLiteral("%1: no such file").arg(req.plugin));
        s.chkUseSeiriPrev = 1;
        s.txtSeiriPlgDir = req.plugin;
        frmOption& dialog = sim.options();
        if (::SetPlgin(req.plugin, dialog.List1(), dialog.txtPlginComment(), c.picSeirikenPrev, c.Combo1) == 0)
            return failure(kUnusable, QStringLiteral("%1: not a ticket plug-in the simulator can load").arg(req.plugin));
        c.Check4->setChecked(true);
    }
    if (!req.previewOutput.isEmpty() && s.chkUseSeiriPrev == 0)
        return failure(kUsage, QStringLiteral("the ticket preview is off in the settings: give a plug-in (--plugin FILE.4SP)"));
    if (!req.fixedDate.isEmpty()) {
        s.setOption4(2);
        s.Label10 = req.fixedDate;
    }
    if (req.lateNight)
        c.Check2->setChecked(true);
    if (req.backlight) {
        c.Option4[std::size_t(*req.backlight)]->setChecked(true);
        c.Option4_Click(*req.backlight);
    }
    s.notifyChanged();

    // The console tells a user about a missing file or a section past the route
    // in a message box; here it goes to standard error instead.
    DataIo probe;
    probe.StartSection = RouteEntry::startSection(req.section);
    const QString fareFile = RouteEntry::withSeparator(s.Text2[0]) + RouteEntry::routeNumber(req.route)
                           + QStringLiteral(".hy3");
    const DataIo::LoadResult loaded = probe.LoadFareFile(fareFile);
    if (!loaded.ok) {
        const QString where = QFileInfo(fareFile).absoluteFilePath();
        return failure(kUnusable, QStringLiteral("route %1, section %2 (%3): %4")
                                      .arg(req.route, req.section, where, loaded.message.simplified()));
    }
    if (req.stop && *req.stop > probe.RecordCount)
        return failure(kUnusable, QStringLiteral("route %1 has %2 stops: there is no stop %3")
                                      .arg(req.route).arg(probe.RecordCount).arg(*req.stop));

    // Entered where the console shows it: the keypad when the lists are at the back.
    HeadlessSimulator::enterRoute(c, req.route, req.section);
    if (headless.messagesShown())
        return shown(QStringLiteral("at the route setting"));

    DataIo& data = sim.data();
    if (req.stop) {
        const int target = *req.stop - 1;
        while (data.CurrentIndex < target && data.CurrentIndex + 1 < data.lastRow())
            c.Command2_Click(1);
        while (data.CurrentIndex > target && data.CurrentIndex > 0)
            c.Command2_Click(0);
        if (data.CurrentIndex != target)
            return failure(kUnusable, QStringLiteral("stop %1 cannot be reached by stepping").arg(*req.stop));
    }
    if (headless.messagesShown())
        return shown(QStringLiteral("while stepping"));

    // The scroll timer ticks at display rate; run those ticks on our clock.
    ChimeiCtl_B& name = *sim.panel().ChimeiCtl;
    for (int t = 0; t < req.scrollMs && name.scroll().running();) {
        const int step = std::min(ChimeiCtl_B::kFrameIntervalMs, req.scrollMs - t);
        clock.now += step;
        t += step;
        name.advanceScroll();
    }

    // The ticket follows the panel's repaint; the picture shows it drawn.
    c.ticketQueue().flush();

    Result r;
    r.notes = earlyNotes;
    if (name.scroll().running() && name.scroll().state() == ChimeiScroll::State::StartPause)
        r.notes << QStringLiteral("the stop name \"%1\" scrolls and is still in its start pause, so it shows blank; "
                                  "--scroll-ms %2 shows it moving")
                       .arg(data.Table(data.CurrentIndex + 1).Chimei)
                       .arg(std::max(2000, name.ScrollStartWait() + 1000));
    r.panel = enlarged(HeadlessSimulator::grabWindow(sim.panel()), req.scale);
    if (!req.consoleOutput.isEmpty())
        r.console = enlarged(HeadlessSimulator::grabWindow(c), req.scale);
    if (!req.previewOutput.isEmpty())
        r.preview = enlarged(c.picSeirikenPrev->grab().toImage(), req.scale);
    return r;
}
