/*
 * Drives the console's ticket preview with sample fares and plug-in files. Steps between stops
 * request a ticket, which the queue draws later from posted events, so tests deliver those events
 * before looking at the picture. Other tests cover the widening of the console, the refusal of a
 * plug-in that costs too much to draw, the right-click menus and the focus of the company list.
 * The fixture's timer is an ImmediateTimer, so no test fires it by hand.
 */
#include <QClipboard>
#include <QAbstractButton>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSimulator.h"
#include "WhenModal.h"
#include "app/Simulator.h"
#include "console/SequenceTimer.h"
#include "console/frmCtl.h"
#include "core/Hy3File.h"
#include "preview/SeirikenPreview.h"
#include "preview/TicketPreviewQueue.h"
#include "panel/Form1.h"
#include "core/DataIo.h"
#include "settings/SettingsStore.h"
#include "settings/frmOption.h"

namespace {

// Counts the pixels darker than mid grey. Zero means a blank ticket, and a drawn one is expected
// to have some hundreds.
int inkPixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qGray(img.pixel(x, y)) < 128;
    return n;
}

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = startTestSimulator(dir.path(), &timer);
        sim->settings().Text2[0] = QStringLiteral(FD_SOURCE_DIR "/samples/data");
    }
    // The route is pressed as a single pad button, so this suits one-digit routes only.
    void setRoute(int route)
    {
        frmCtl& c = sim->console();
        c.CommandButton1_Click(10);
        c.CommandButton1_Click(route);
        c.CommandButton1_Click(11);
        c.CommandButton1_Click(1);
        c.Command1_Click(1);
    }
    QTemporaryDir dir;
    ImmediateTimer timer;
    std::unique_ptr<Simulator> sim;
};

} // namespace

TEST_F(PreviewTest, EveryStopDrawsItsTicketWhileThePreviewIsOn)
{
    const QString plugin = QStringLiteral(FD_SOURCE_DIR "/samples/plugins/sakuradai-barcode.4SP");
    ASSERT_TRUE(QFile::exists(plugin));
    SettingsStore& s = sim->settings();
    s.chkUseSeiriPrev = 1;
    s.txtSeiriPlgDir = plugin;
    frmCtl& c = sim->console();
    sim->options();
    // SetPlgin returns non-zero when the plug-in was taken. The company list is filled by then,
    // but no company is chosen yet.
    ASSERT_NE(sim->SetPlgin(plugin), 0);
    EXPECT_GT(c.Combo1->count(), 0);
    EXPECT_EQ(c.Combo1->currentIndex(), -1);

    setRoute(1);
    // The ticket is drawn from a posted event, so the picture is ready only after this.
    QCoreApplication::sendPostedEvents();
    const QImage first = c.picSeirikenPrev->image();
    EXPECT_GT(inkPixels(first), 200);
    c.Command2_Click(1);
    QCoreApplication::sendPostedEvents();
    EXPECT_NE(c.picSeirikenPrev->image(), first);   // the next stop's ticket

    // Written without notifyChanged, so it is the next step that has to notice the switch and
    // clear the picture.
    s.chkUseSeiriPrev = 0;
    c.Command2_Click(1);
    EXPECT_EQ(inkPixels(c.picSeirikenPrev->image()), 0);   // cleared at once, and stays blank
    // A draw left over in the queue would show here as ink.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(inkPixels(c.picSeirikenPrev->image()), 0);
}

TEST_F(PreviewTest, TheTicketFollowsThePanelsRepaintAndFastStepsDrawOnlyTheLast)
{
    const QString plugin = QStringLiteral(FD_SOURCE_DIR "/samples/plugins/sakuradai-barcode.4SP");
    SettingsStore& s = sim->settings();
    s.chkUseSeiriPrev = 1;
    s.txtSeiriPlgDir = plugin;
    frmCtl& c = sim->console();
    sim->options();
    ASSERT_NE(sim->SetPlgin(plugin), 0);
    Form1& panel = sim->panel();
    panel.show();
    // A window gets no paint events until it is exposed, which the platform reports through
    // events. The loop gives it up to 100 rounds, and windowHandle may still be null in the first
    // ones.
    for (int i = 0; i < 100 && !(panel.windowHandle() && panel.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(panel.windowHandle()->isExposed());
    setRoute(1);
    QCoreApplication::processEvents();
    // Setting the route has drawn and read already, so the checks below compare with these counts
    // instead of zero.
    const int drawnBefore = c.ticketQueue().drawn();
    const int readsBefore = c.ticketQueue().cache().reads();

    // Which comes first once the events run: the panel's paint or the ticket.
    struct Order : QObject {
        QWidget* panel;
        TicketPreviewQueue* queue;
        // -1 means no paint seen yet. If the panel never painted, it would stay -1 and fail the
        // comparison with drawnBefore.
        int ticketsAtFirstPaint = -1;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            // The filter sits on the application and sees events for objects that aren't widgets
            // too, so the type is checked before the cast. Comparing window() counts a paint of a
            // child of the panel as well.
            if (e->type() == QEvent::Paint && ticketsAtFirstPaint < 0 && o->isWidgetType()
                && static_cast<QWidget*>(o)->window() == panel)
                ticketsAtFirstPaint = queue->drawn();
            // Only watches; returning false lets the event go on to its receiver.
            return false;
        }
    } order;
    order.panel = &panel;
    order.queue = &c.ticketQueue();
    qApp->installEventFilter(&order);
    for (int i = 0; i < 5; ++i)
        c.Command2_Click(1);
    // Five steps have been made, yet none has drawn: a step only marks a ticket as pending.
    EXPECT_EQ(c.ticketQueue().drawn(), drawnBefore) << "no ticket is drawn inside the click";
    EXPECT_TRUE(c.ticketQueue().pending());
    // Delivers the panel's repaint and the ticket in one go, which makes their order visible to
    // the filter.
    QCoreApplication::sendPostedEvents();
    qApp->removeEventFilter(&order);
    EXPECT_EQ(order.ticketsAtFirstPaint, drawnBefore) << "the panel painted before the ticket was drawn";
    // With 1 drawn before, for example, the count is now 2 and not 6, as later steps replace the
    // pending ticket.
    EXPECT_EQ(c.ticketQueue().drawn(), drawnBefore + 1) << "five quick steps draw one ticket, the last";
    EXPECT_EQ(c.ticketQueue().cache().reads(), readsBefore) << "the plug-in is not read again at every stop";

}

TEST_F(PreviewTest, ToggleWidensTheConsole)
{
    frmCtl& c = sim->console();
    c.Check4->click();
    // 9000 / 15 - 6 gives 594 pixels when open; the closed width below is 5385 / 15 - 6 = 353.
    EXPECT_EQ(c.width(), 9000 / 15 - 6);
    EXPECT_EQ(c.Check4->text(), QStringLiteral("<<"));
    EXPECT_EQ(c.Check4->toolTip(), QStringLiteral("整理券プレビューを隠します"));
    EXPECT_TRUE(c.rect().contains(c.picSeirikenPrev->geometry()));
    c.Check4->click();
    EXPECT_EQ(c.width(), 5385 / 15 - 6);
    EXPECT_EQ(c.Check4->text(), QStringLiteral(">>"));
}

TEST_F(PreviewTest, APluginTooCostlyToDrawIsRefusedWithItsReasonAndNeverDrawn)
{
    // Inside every count limit, yet 30 s a stop: 2000 x 2000, 200 texts at 400 pixels, each {stop} 33 times.
    QJsonArray items;
    // The boxes alone add up to 200 x 4 million = 800 million pixels per ticket, and each text
    // holds 33 names to expand.
    for (int i = 0; i < 200; ++i)
        items.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("x"), 0},
                                 {QStringLiteral("y"), 0}, {QStringLiteral("w"), 2000}, {QStringLiteral("h"), 2000},
                                 {QStringLiteral("text"), QStringLiteral("{stop}").repeated(33)},
                                 {QStringLiteral("size"), 400}});
    const QJsonObject heavy{{QStringLiteral("format"), QStringLiteral("seiriken-plugin")},
                            {QStringLiteral("version"), 1},
                            {QStringLiteral("width"), 2000},
                            {QStringLiteral("height"), 2000},
                            {QStringLiteral("prints"),
                             QJsonObject{{QStringLiteral("date"), false}, {QStringLiteral("time"), false},
                                         {QStringLiteral("route"), false}, {QStringLiteral("stopName"), true}}},
                            {QStringLiteral("items"), items}};
    const QString path = dir.filePath(QStringLiteral("heavy.4SP"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(heavy).toJson());
    f.close();

    SettingsStore& s = sim->settings();
    s.chkUseSeiriPrev = 1;
    s.notifyChanged();
    frmOption& o = sim->options();
    // Both handlers must be set up before the click, because the click does not return until the
    // dialogs it opens are closed.
    whenModal<QFileDialog>([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        fd->setDirectory(dir.path());
        fd->selectFile(path);
        // QFileDialog declares accept() protected, while QDialog has it public. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(fd)->accept();
    });
    // Answers the message box that follows the choice of file; left open, it would block the
    // click.
    whenModal<QMessageBox>([](QMessageBox* box) { box->accept(); });
    o.findChild<QAbstractButton*>(QStringLiteral("Command1"))->click();
    EXPECT_TRUE(o.txtPlginComment()->toPlainText().contains(QStringLiteral("描画の負荷が大きすぎます")))
        << o.txtPlginComment()->toPlainText().toStdString();

    // Typed in by hand, it is used without a load: the stop shows, no ticket is drawn.
    s.txtSeiriPlgDir = path;
    frmCtl& c = sim->console();
    setRoute(1);
    QCoreApplication::sendPostedEvents();
    c.Command2_Click(1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(inkPixels(c.picSeirikenPrev->image()), 0);
    EXPECT_EQ(c.ticketQueue().drawn(), 0);
    // The refusal is remembered: two stops were shown, but the file was read once.
    EXPECT_EQ(c.ticketQueue().cache().reads(), 1) << "refused once, not at every stop";
}

TEST_F(PreviewTest, ARightClickOnTheTicketShowsOnlyItsCopyMenuAndElsewhereTheConsoles)
{
    frmCtl& c = sim->console();
    c.Check4->click();
    c.show();
    SeirikenPreview* ticket = c.picSeirikenPrev;
    // What pops up for a right click at `w`'s (10, 10): the press, then the context menu event.
    auto rightClick = [](QWidget* w) {
        QStringList menus;
        // The zero timer fires in the menu's own event loop if exec() is used. For a menu shown
        // without blocking, the check after processEvents takes over.
        QTimer::singleShot(0, [&menus] {
            // A menu opened with exec() by the event below is closed here, in its own loop.
            if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                menus << m->actions().value(0)->text();
                m->close();
            }
        });
        const QPoint at(10, 10);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        // The press goes first, as with a real mouse. A menu it opened would be recorded too, so
        // comparing the whole list also catches an extra one.
        QApplication::sendEvent(w, &press);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &menu);
        QApplication::processEvents();
        if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menus << m->actions().value(0)->text();
            m->close();
        }
        return menus;
    };
    EXPECT_EQ(rightClick(ticket), QStringList{QStringLiteral("コピー(&C)")});
    EXPECT_EQ(rightClick(&c), QStringList{QStringLiteral("運賃データを編集...")});
}

TEST_F(PreviewTest, TheCompanyListTakesTheFocusOnlyWhileThePreviewIsOpen)
{
    frmCtl& c = sim->console();
    // Closed, the list lies outside the visible console, so the Tab key must not be able to reach
    // it.
    EXPECT_EQ(c.Combo1->focusPolicy(), Qt::NoFocus);
    c.Check4->click();
    EXPECT_EQ(c.Combo1->focusPolicy(), Qt::StrongFocus);
    c.Check4->click();
    EXPECT_EQ(c.Combo1->focusPolicy(), Qt::NoFocus);
}
