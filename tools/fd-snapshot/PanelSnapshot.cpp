#include "PanelSnapshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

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
#include "settings/IniFile.h"
#include "settings/SettingsStore.h"
#include "settings/frmOption.h"
#include "settings/mdlIniIo.h"
#include "sound/AudioEngine.h"

namespace {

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

// A message box would wait for a click nobody gives: note what it says and
// close it as soon as its loop runs.
class MessageWatcher final : public QObject {
public:
    QStringList seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            if (dialog && dialog->isWindow() && dialog->isModal()) {
                QString text = dialog->windowTitle();
                if (auto* box = qobject_cast<QMessageBox*>(dialog))
                    text += QStringLiteral(": ") + box->text();
                seen << text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
                QMetaObject::invokeMethod(dialog, [dialog] { dialog->done(QDialog::Rejected); }, Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

PanelSnapshot::Result failure(int exit, const QString& error)
{
    PanelSnapshot::Result r;
    r.exit = exit;
    r.error = error;
    return r;
}

// What the window shows: pixels outside its region are not part of it.
QImage grabWindow(QWidget& w)
{
    QImage image = w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRegion mask = w.mask();
    if (mask.isEmpty())
        return image;
    QImage cut(image.size(), QImage::Format_ARGB32);
    cut.fill(Qt::transparent);
    QPainter p(&cut);
    p.setClipRegion(mask);
    p.drawImage(0, 0, image);
    return cut;
}

void enterOnKeypad(frmCtl& c, const QString& route, const QString& section)
{
    auto digits = [&c](const QString& s) {
        for (QChar ch : s)
            c.CommandButton1_Click(ch.unicode() - u'0');
    };
    c.CommandButton1_Click(Keypad::kRouteButton);
    digits(route);
    c.CommandButton1_Click(Keypad::kSectionButton);
    digits(section);
    c.Command1_Click(1);
}

void enterInLists(frmCtl& c, const QString& route, const QString& section)
{
    auto select = [](auto& lists, const QString& value) {
        const QString padded = value.rightJustified(qsizetype(lists.size()), u'0');
        for (std::size_t i = 0; i < lists.size(); ++i) {
            lists[i]->setCurrentRow(padded[qsizetype(i)].unicode() - u'0');
            lists[i]->currentItem()->setSelected(true);
        }
    };
    select(c.List2, route);
    select(c.List3, section);
    c.Command1_Click(0);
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
    // The simulator reads and writes <model>.in4 in its settings folder: give it
    // a private one, so the user's file is never touched.
    QTemporaryDir folder;
    if (!folder.isValid())
        return failure(kUsage, QStringLiteral("cannot create a temporary folder: %1").arg(folder.errorString()));
    const QString model = QStringLiteral("FD-630");
    QStringList earlyNotes;
    if (!req.settingsFile.isEmpty()) {
        QFile in(req.settingsFile);
        if (!in.open(QIODevice::ReadOnly))
            return failure(kUsage, QStringLiteral("%1: cannot open: %2").arg(req.settingsFile, in.errorString()));
        IniSnapshot snapshot;
        QString error;
        const IniFile::Status status = IniFile::read(in, snapshot, &error);
        if (status == IniFile::Status::IoError)
            return failure(kUsage, QStringLiteral("%1: cannot read: %2").arg(req.settingsFile, error));
        // The simulator stops loading at a text that runs past the end, with a
        // message; a file that is only short loads, its missing fields keep their defaults.
        if (status == IniFile::Status::BadText)
            return failure(kUnusable, QStringLiteral("%1: the simulator cannot read this settings file: %2 "
                                                     "(see 'fd-data dump-settings %1')")
                                          .arg(req.settingsFile, error));
        if (status == IniFile::Status::Truncated)
            earlyNotes << QStringLiteral("%1 is shorter than a settings file: the fields it lacks keep their "
                                         "defaults, as in the simulator (see 'fd-data dump-settings %1')")
                              .arg(req.settingsFile);
        in.close();
        if (!QFile::copy(req.settingsFile, mdlIniIo::settingsPath(folder.path(), model)))
            return failure(kUsage, QStringLiteral("%1: cannot copy it to %2").arg(req.settingsFile, folder.path()));
    }

    MessageWatcher watcher;
    qApp->installEventFilter(&watcher);
    auto shown = [&watcher](const QString& during) {
        return failure(kUnusable, QStringLiteral("the simulator showed a message %1: %2")
                                      .arg(during, watcher.seen.join(QStringLiteral("; "))));
    };

    ImmediateSequenceTimer timer;
    ManualScrollClock clock;
    Simulator::Options o;
    o.modelName = model;
    o.settingsFolder = folder.path();
    o.scrollClock = &clock;
    o.sequenceTimer = &timer;
    o.audio = std::make_unique<AudioEngine>();
    o.speechFactory = [] { return std::unique_ptr<SpeechEngine>(); };
    o.quit = [] {};
    Simulator sim(std::move(o));
    sim.Form1_Load();
    if (!watcher.seen.isEmpty())
        return shown(QStringLiteral("at start-up"));

    SettingsStore& s = sim.settings();
    frmCtl& c = sim.console();
    // Sounds would only delay the display (a synchronous stepping sound shows
    // the stop when it ends); the picture is the same without them.
    for (QString& sound : s.txtSelectSound)
        sound.clear();
    if (req.dataFolderGiven)
        s.Text2[0] = req.dataFolder;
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
    if (c.EntryMode == 0)
        enterOnKeypad(c, req.route, req.section);
    else
        enterInLists(c, req.route, req.section);
    if (!watcher.seen.isEmpty())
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
    if (!watcher.seen.isEmpty())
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
    r.panel = enlarged(grabWindow(sim.panel()), req.scale);
    if (!req.consoleOutput.isEmpty())
        r.console = enlarged(grabWindow(c), req.scale);
    if (!req.previewOutput.isEmpty())
        r.preview = enlarged(c.picSeirikenPrev->grab().toImage(), req.scale);
    qApp->removeEventFilter(&watcher);
    return r;
}
