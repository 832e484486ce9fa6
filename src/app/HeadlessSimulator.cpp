/*
 * Runs the simulator with nobody at the screen. start() tests the settings file, puts the message
 * filter on the application, builds the simulator over a temporary folder and loads its panel; a
 * modal dialog shown by then makes the start fail. Later dialogs are noted in the watcher until
 * takeMessages() empties it. Route entry and window pictures are static helpers that work on the
 * console or window they are given.
 */
#include "app/HeadlessSimulator.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>

#include "console/RouteEntry.h"
#include "console/frmCtl.h"
#include "settings/IniFile.h"
#include "settings/mdlIniIo.h"

// A message box would wait for a click nobody gives: note what it says and
// close it as soon as its loop runs.
class HeadlessSimulator::MessageWatcher final : public QObject {
public:
    QStringList seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            // Only a modal window holds up its caller; other dialogs stay open and are not noted.
            if (dialog && dialog->isWindow() && dialog->isModal()) {
                QString text = dialog->windowTitle();
                if (auto* box = qobject_cast<QMessageBox*>(dialog))
                    text += QStringLiteral(": ") + box->text();
                // A box titled "A" with the text "b\r\nc" is noted as "A: b c", on one line.
                seen << text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
                // exec() shows the dialog before it enters its loop, so done() called right here
                // would find no loop to end and the loop would then wait for ever. The queued call
                // is served inside it.
                QMetaObject::invokeMethod(dialog, [dialog] { dialog->done(QDialog::Rejected); }, Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

HeadlessSimulator::HeadlessSimulator() : watcher_(std::make_unique<MessageWatcher>()) {}

HeadlessSimulator::~HeadlessSimulator()
{
    // The simulator goes while the filter is still installed, so that a modal dialog shown during
    // its teardown is closed as well.
    sim_.reset();
    qApp->removeEventFilter(watcher_.get());
}

QStringList HeadlessSimulator::takeMessages()
{
    QStringList seen = std::move(watcher_->seen);
    // A moved-from list has no promised content; clear() makes it surely empty.
    watcher_->seen.clear();
    return seen;
}

bool HeadlessSimulator::messagesShown() const
{
    return !watcher_->seen.isEmpty();
}

HeadlessSimulator::Started HeadlessSimulator::start(Setup setup)
{
    Started result;
    auto fail = [&result](int exit, const QString& error) {
        result.exit = exit;
        result.error = error;
        result.simulator.reset();
        return std::move(result);
    };
    // h keeps ownership until the successful end. A failing return destroys it, which takes off
    // the filter and removes the temporary folder.
    std::unique_ptr<HeadlessSimulator> h(new HeadlessSimulator);
    // The simulator reads and writes <model>.in4 in its settings folder: give it
    // a private one, so the user's file is never touched.
    if (!h->folder_.isValid())
        return fail(kUsage, QStringLiteral("cannot create a temporary folder: %1").arg(h->folder_.errorString()));
    const QString model = QStringLiteral("FD-630");
    if (!setup.settingsFile.isEmpty()) {
        const QString& file = setup.settingsFile;
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return fail(kUsage, QStringLiteral("%1: cannot open: %2").arg(file, in.errorString()));
        IniSnapshot snapshot;
        QString error;
        // Read here for its status alone: the snapshot is dropped, and the simulator gets the
        // file's path below. A file that cannot be opened or read ends with kUsage, an unreadable
        // text with kUnusable, and a short one only adds a note.
        const IniFile::Status status = IniFile::read(in, snapshot, &error);
        if (status == IniFile::Status::IoError)
            return fail(kUsage, QStringLiteral("%1: cannot read: %2").arg(file, error));
        // The simulator stops loading at a text that runs past the end, with a
        // message; a file that is only short loads, its missing fields keep their defaults.
        if (status == IniFile::Status::BadText)
            return fail(kUnusable, QStringLiteral("%1: the simulator cannot read this settings file: %2 "
                                                  "(see 'fd-data dump-settings %1')")
                                       .arg(file, error));
        if (status == IniFile::Status::Truncated)
            result.notes << QStringLiteral("%1 is shorter than a settings file: the fields it lacks keep their "
                                           "defaults, as in the simulator (see 'fd-data dump-settings %1')")
                                .arg(file);
        in.close();
    }

    // Has to be in place before Form1_Load(), where a modal dialog would otherwise block the tool.
    qApp->installEventFilter(h->watcher_.get());
    Simulator::Options o;
    o.modelName = model;
    o.settingsFolder = h->folder_.path();
    // Read from where it is, so that its relative names are taken from its own folder.
    o.startSettingsFile = setup.settingsFile;
    o.scrollClock = setup.scrollClock;
    o.sequenceTimer = setup.sequenceTimer;
    o.audio = setup.audio ? std::move(setup.audio) : std::make_unique<AudioEngine>();
    o.speechFactory = setup.speechFactory ? std::move(setup.speechFactory)
                                          : [] { return std::unique_ptr<SpeechEngine>(); };
    // An empty callback: a quit asked for by the simulator does not end the tool.
    o.quit = [] {};
    h->sim_ = std::make_unique<Simulator>(std::move(o));
    h->sim_->Form1_Load();
    // Past this test the watcher is empty, so takeMessages() later gives only what came up after
    // the start.
    if (h->messagesShown())
        return fail(kUnusable, QStringLiteral("the simulator showed a message at start-up: %1")
                                   .arg(h->takeMessages().join(QStringLiteral("; "))));
    result.simulator = std::move(h);
    return result;
}

void HeadlessSimulator::enterRoute(frmCtl& c, const QString& route, const QString& section)
{
    if (c.EntryMode == 0) {
        auto digits = [&c](const QString& s) {
            // The button's index is the digit's value: u'7' - u'0' is 7. Route and section must
            // therefore hold only the digits 0 to 9.
            for (QChar ch : s)
                c.CommandButton1_Click(ch.unicode() - u'0');
        };
        c.CommandButton1_Click(Keypad::kRouteButton);
        digits(route);
        c.CommandButton1_Click(Keypad::kSectionButton);
        digits(section);
        c.Command1_Click(1);
        return;
    }
    auto select = [](auto& lists, const QString& value) {
        // One list for each digit, the leftmost first. With three lists "45" becomes "045" and
        // picks the rows 0, 4 and 5; "12345" keeps its last three digits.
        const QString padded = value.right(qsizetype(lists.size())).rightJustified(qsizetype(lists.size()), u'0');
        for (std::size_t i = 0; i < lists.size(); ++i) {
            lists[i]->setCurrentRow(padded[qsizetype(i)].unicode() - u'0');
            lists[i]->currentItem()->setSelected(true);
        }
    };
    select(c.List2, route);
    select(c.List3, section);
    c.Command1_Click(0);
}

QImage HeadlessSimulator::grabWindow(QWidget& w)
{
    QImage image = w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRegion mask = w.mask();
    // An empty mask means that the window has no region set, so the whole picture counts.
    if (mask.isEmpty())
        return image;
    QImage cut(image.size(), QImage::Format_ARGB32);
    cut.fill(Qt::transparent);
    QPainter p(&cut);
    // The clip must be set before the drawing; pixels outside it keep the transparent fill.
    p.setClipRegion(mask);
    p.drawImage(0, 0, image);
    return cut;
}
