/*
 * Drives the console window and the panel beside it through a complete simulator, with a temporary
 * data folder and a fake timer. Most route tests write stop tables as .hy3 files, enter a route
 * through the button handlers or lists, and then read the panel's digits and the shared route
 * data. Setting a route starts a lamp test first, so fares can be checked after timer.fireAll()
 * and not before. An action that opens a dialog needs a ModalCatcher already in place, or it would
 * block. Further tests cover window places, focus, scroll bars, pictures and the exit question.
 */
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QScreen>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QCheckBox>
#include <QKeyEvent>
#include <QWheelEvent>
#include <map>
#include <set>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ModalCatcher.h"
#include "TestSimulator.h"
#include "app/Simulator.h"
#include "console/SequenceTimer.h"
#include "console/frmCtl.h"
#include "controls/digit/M_Degit.h"
#include "controls/stopname/ChimeiCtl_B.h"
#include "core/DataIo.h"
#include "core/Hy3File.h"
#include "panel/Form1.h"
#include "settings/SettingsStore.h"
#include "preview/SeirikenPreview.h"
#include "sound/AudioEngine.h"

namespace {

// Fares go into Data from index 1 on, so the first fare belongs to digit 1. Entries beyond the
// given fares keep the record's defaults.
StopRecord stop(const QString& name, int seiri, std::initializer_list<int> fares)
{
    StopRecord r;
    r.Chimei = name;
    r.SeiriNum = std::int16_t(seiri);
    int k = 1;
    for (int f : fares)
        r.Data[std::size_t(k++)] = std::int16_t(f);
    return r;
}

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The quit callback sets a flag instead of ending the program, so a test can go on and
        // look at what closing did.
        sim = startTestSimulator(dir.path(), &timer, {}, [this] { quitCalled = true; });
        sim->settings().Text2[0] = dir.path();
    }

    // The name has to be the route number without leading zeros, as an entry of 00123 reads
    // 123.hy3. The file closes when the function returns, so its contents are written out before
    // the console opens it.
    void writeRoute(const QString& name, const std::vector<StopRecord>& stops)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(Hy3File::write(f, stops));
    }

    // Each row shifts the fares one column to the right, with 160 in the stop's own column: the
    // third stop has 200, 180, 160. The -1 in column 6 of the last stop is a marker, not a fare.
    std::vector<StopRecord> fiveStops()
    {
        return {stop(QStringLiteral("駅前"), 1, {160, 0, 0, 0, 0, 0}),
                stop(QStringLiteral("本町"), 2, {180, 160, 0, 0, 0, 0}),
                stop(QStringLiteral("市役所前"), 3, {200, 180, 160, 0, 0, 0}),
                stop(QStringLiteral("中央病院"), 4, {230, 200, 180, 160, 0, 0}),
                stop(QStringLiteral("車庫前"), 5, {250, 230, 200, 180, 160, -1})};
    }

    // Codes 0 to 9 are the digits, 10 starts the route entry and 11 the section entry.
    void keypad(std::initializer_list<int> keys)
    {
        for (int k : keys)
            console().CommandButton1_Click(k);
    }

    // Takes strings of decimal digits, since each character becomes a key code by subtracting '0'.
    // It returns with the lamp test still pending if the entry was accepted. The timer is left to
    // the caller, so that a test can look at the lamp test or at a rejection.
    void setRoute(const QString& route, const QString& section)
    {
        keypad({10});
        for (QChar c : route)
            keypad({c.unicode() - u'0'});
        keypad({11});
        for (QChar c : section)
            keypad({c.unicode() - u'0'});
        console().Command1_Click(1);
    }

    frmCtl& console() { return sim->console(); }
    Form1& panel() { return sim->panel(); }
    // The panel's fare digits are counted from 1 to 6, in step with the columns of
    // StopRecord::Data.
    QVariant digit(int i) { return panel().Degit[std::size_t(i)]->Value(); }

    QTemporaryDir dir;
    FakeSequenceTimer timer;
    std::unique_ptr<Simulator> sim;
    bool quitCalled = false;
};

} // namespace

TEST_F(ConsoleTest, StartUpPlacesBothWindows)
{
    EXPECT_EQ(panel().pos(), QPoint(0, 0));
    EXPECT_EQ(panel().windowTitle(), QStringLiteral("トルマリオ - 型番:FD-630"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(console().frameGeometry().bottomRight(), screen.bottomRight());
    EXPECT_EQ(console().windowTitle(), QStringLiteral("集中操作盤"));
    EXPECT_EQ(console().size(), QSize(353, 173));
    // Stepping and display clear stay disabled until a route has been set.
    EXPECT_FALSE(console().Command2[0]->isEnabled());
    EXPECT_FALSE(console().Check1->isEnabled());
    EXPECT_EQ(console().grpM_Tape->title(), QStringLiteral("音合使用不可"));
    EXPECT_FALSE(console().grpM_Tape->isEnabled());
}

TEST_F(ConsoleTest, RouteSettingRunsTheLampTestThenShowsTheStartStop)
{
    writeRoute(QStringLiteral("123.hy3"), fiveStops());
    setRoute(QStringLiteral("00123"), QStringLiteral("2"));
    // The lamp test: every cell lit, input closed, one 3000 ms step pending.
    ASSERT_EQ(timer.pending.size(), 1u);
    EXPECT_EQ(timer.pending[0].first, 3000);
    EXPECT_TRUE(console().inputClosed());
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(digit(i).toString(), QStringLiteral("888"));
    timer.fireAll();
    EXPECT_FALSE(console().inputClosed());
    EXPECT_EQ(sim->data().RouteText, QStringLiteral("00123"));
    // Sections count from 1 and stops from 0, so section 2 starts at index 1.
    EXPECT_EQ(sim->data().CurrentIndex, 1);
    EXPECT_EQ(digit(1).toInt(), 0);             // left of the start section: the 0 of the lamp test
    // The second stop holds 180 and 160. Its 180 belongs to digit 1, left of the start section,
    // and is not shown; digit 2 gets the 160.
    EXPECT_EQ(digit(2).toInt(), 160);
    EXPECT_TRUE(console().Command2[1]->isEnabled());
    EXPECT_TRUE(console().Check1->isEnabled());
}

TEST_F(ConsoleTest, RejectedFilesLeaveThePreviousRoute)
{
    writeRoute(QStringLiteral("1.hy3"), fiveStops());
    // A single stop is too few even for section 1, because the section must be smaller than the
    // number of stops. For the same reason section 5 of the five-stop route is refused below.
    writeRoute(QStringLiteral("2.hy3"), {stop(QStringLiteral("終点"), 1, {100})});
    setRoute(QStringLiteral("1"), QStringLiteral("1"));
    timer.fireAll();
    struct Row { const char* route; const char* section; QString message; } rows[] = {
        {"9", "1", QStringLiteral("指定した系統のデータがありません...")},
        {"2", "1", QStringLiteral("指定した区間はデータの数よりも多いです...\r\n  解決法：正しい区間を入力して下さい.")},
        {"1", "5", QStringLiteral("指定した区間はデータの数よりも多いです...\r\n  解決法：正しい区間を入力して下さい.")},
    };
    for (const Row& r : rows) {
        // Created before the entry, as the message box opens inside setRoute(). A new catcher per
        // row keeps the count of one box to that row.
        ModalCatcher catcher;
        setRoute(QString::fromLatin1(r.route), QString::fromLatin1(r.section));
        ASSERT_EQ(catcher.seen().size(), 1u) << r.route;
        EXPECT_EQ(catcher.seen()[0].title, QStringLiteral("トルマリオVed4"));
        EXPECT_EQ(catcher.seen()[0].text, r.message);
        // A rejected entry must not even start the lamp test. The stop table checked next is still
        // that of route 1.
        EXPECT_TRUE(timer.pending.empty());
        EXPECT_EQ(sim->data().RecordCount, 5);
        EXPECT_EQ(sim->data().Table(1).Chimei, QStringLiteral("駅前"));
    }
}

// A rejected entry must not leak into the route on the panel: stepping it afterwards fills the
// digits from its own start section and shows its own route number.
TEST_F(ConsoleTest, SteppingAfterARejectedEntryKeepsTheShownRoute)
{
    writeRoute(QStringLiteral("1.hy3"), fiveStops());
    writeRoute(QStringLiteral("2.hy3"), {stop(QStringLiteral("始発"), 1, {100}), stop(QStringLiteral("終点"), 2, {120})});
    SettingsStore& s = sim->settings();
    s.Check3[2] = 1;   // info digit C: the route number on digit 6
    s.Combo4[2] = 5;
    // Entered with leading zeros, so that digit 6 can show the route as text: "001", not 1.
    setRoute(QStringLiteral("001"), QStringLiteral("1"));
    timer.fireAll();
    // Two steps lead from the first stop to the third, whose first fare is 200.
    console().Command2_Click(1);
    console().Command2_Click(1);
    ASSERT_EQ(digit(1).toInt(), 200);

    // Route 9 has no file. Route 2 has one, but section 3 is too large for its two stops, so the
    // refusal comes at a later check.
    const struct { const char* name; const char* route; const char* section; } rejected[] = {
        {"missing file", "9", "3"},
        {"section too large", "2", "3"},
    };
    for (const auto& r : rejected) {
        SCOPED_TRACE(r.name);
        {
            ModalCatcher catcher;
            setRoute(QString::fromLatin1(r.route), QString::fromLatin1(r.section));
            ASSERT_EQ(catcher.seen().size(), 1u);
        }
        EXPECT_EQ(sim->data().RouteText, QStringLiteral("001"));
        EXPECT_EQ(sim->data().StartSection, 1);
        // If the rejected section 3 had replaced the start section, digits 1 and 2 would not be
        // filled by this step.
        console().Command2_Click(0);   // stop 2: 180, 160, then blanks
        EXPECT_EQ(digit(1).toInt(), 180);
        EXPECT_EQ(digit(2).toInt(), 160);
        EXPECT_EQ(digit(6).toString(), QStringLiteral("001"));
        // Returns to the third stop, so that the next round begins from the same state.
        console().Command2_Click(1);
        EXPECT_EQ(digit(1).toInt(), 200);
    }
}

TEST_F(ConsoleTest, SteppingStaysWithinTheRoute)
{
    writeRoute(QStringLiteral("1.hy3"), fiveStops());
    setRoute(QStringLiteral("1"), QStringLiteral("1"));
    timer.fireAll();
    // A step back from the first stop is ignored, as are the surplus steps forward: ten presses on
    // a five-stop route end at index 4.
    console().Command2_Click(0);
    EXPECT_EQ(sim->data().CurrentIndex, 0);
    for (int i = 0; i < 10; ++i)
        console().Command2_Click(1);
    EXPECT_EQ(sim->data().CurrentIndex, 4);
    EXPECT_EQ(digit(6).toInt(), -1);
    EXPECT_EQ(digit(1).toInt(), 250);
    // The step back to the fourth stop brings in late-night fares: 230 becomes 460.
    console().Check2->setChecked(true);
    console().Command2_Click(0);
    EXPECT_EQ(sim->data().CurrentIndex, 3);
    EXPECT_EQ(digit(1).toInt(), 460);
}

TEST_F(ConsoleTest, DisplayClearBlanksAndRestores)
{
    writeRoute(QStringLiteral("1.hy3"), fiveStops());
    setRoute(QStringLiteral("1"), QStringLiteral("3"));
    timer.fireAll();
    EXPECT_EQ(digit(3).toInt(), 160);
    console().Check1->click();
    EXPECT_EQ(digit(3).toString(), QString());
    EXPECT_FALSE(console().Frame1[0]->isEnabled());
    EXPECT_FALSE(console().Command2[1]->isEnabled());
    EXPECT_FALSE(console().Frame6->isEnabled());
    EXPECT_TRUE(console().Frame2->isEnabled());
    // Restoring writes from the start section on. With section 3, digit 3 gets its 160 back, while
    // digit 1 keeps the blank that the clear put there.
    console().Check1->click();
    EXPECT_TRUE(console().Command2[1]->isEnabled());
    EXPECT_EQ(digit(3).toInt(), 160);
    EXPECT_EQ(digit(1).toString(), QString());   // blanked by the clear, left of the start section
}

TEST_F(ConsoleTest, EntryFramesSwitchByDoubleClick)
{
    // The argument names the frame that was double-clicked, and that frame goes behind the other
    // one. Passing 1 therefore brings Frame1[0], the digit lists, to the front and makes EntryMode
    // 1.
    console().Frame1_DblClick(1);
    EXPECT_EQ(console().EntryMode, 1);
    // Both entry frames occupy the same place, and this point lies inside them.
    const QPoint inside(20, 100);
    EXPECT_EQ(console().childAt(inside)->window(), &console());
    console().Frame1_DblClick(0);
    EXPECT_EQ(console().EntryMode, 0);
}

TEST_F(ConsoleTest, ConsoleStateRoundTrips)
{
    ConsoleSettings s;
    s.EntryMode = 1;
    s.ScrollSpeed = 7;
    s.ScrollInterval = 1200;
    s.LateNight = 1;
    s.PreviewOpen = 1;
    // Places are kept in twips, 15 to the pixel: 1500 and 750 mean pixel 100, 50.
    s.Left = 1500;
    s.Top = 750;
    console().SetCtrlDataInfo(s);
    EXPECT_EQ(console().Label1[0]->text(), QStringLiteral("7"));
    EXPECT_EQ(panel().ChimeiCtl->Speed(), 7);
    EXPECT_EQ(panel().ChimeiCtl->ScrollStartWait(), 1200);
    EXPECT_EQ(console().width(), 594);
    EXPECT_EQ(console().Check4->text(), QStringLiteral("<<"));
    const ConsoleSettings back = console().GetCtrlDataInfo();
    EXPECT_EQ(back.EntryMode, 1);
    EXPECT_EQ(back.ScrollSpeed, 7);
    EXPECT_EQ(back.ScrollInterval, 1200);
    EXPECT_EQ(back.LateNight, 1);
    EXPECT_EQ(back.PreviewOpen, 1);
    EXPECT_EQ(back.Left, 1500);
    EXPECT_EQ(back.Top, 750);
    // Closing the preview brings back the narrow width and turns the tool tip into the one for
    // opening.
    console().Check4->setChecked(false);
    EXPECT_EQ(console().width(), 353);
    EXPECT_EQ(console().Check4->toolTip(), QStringLiteral("整理券プレビューを開きます"));
}

namespace {

// Sends a press and a release straight to the widget, so neither an active window nor the real
// pointer is needed. The release reports no button held, because that argument is the state after
// the event.
void click(QWidget* w, QPoint at)
{
    const QPointF local(at);
    const QPointF global(w->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(w, &release);
}

// Goes to the widget directly, whether or not it has the focus.
void key(QWidget* w, Qt::Key k)
{
    QKeyEvent press(QEvent::KeyPress, k, {});
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, {});
    QApplication::sendEvent(w, &release);
}

} // namespace

// The bars run from their maximum at the left end to their minimum at the right end: every
// step goes toward the end the user points at.
TEST_F(ConsoleTest, ScrollBarsStepTowardTheEndPointedAt)
{
    console().show();
    for (int b = 0; b < 2; ++b) {
        QScrollBar* bar = console().HScroll1[std::size_t(b)];
        const int w = bar->width();
        const int y = bar->height() / 2;
        // An x of -1 marks a step made with a key; the other steps click at that x.
        struct Step { const char* name; int x; Qt::Key key; int delta; } steps[] = {
            {"left arrow", 2, Qt::Key_unknown, +1},
            {"right arrow", w - 3, Qt::Key_unknown, -1},
            {"track left of the thumb", w / 4, Qt::Key_unknown, +bar->pageStep()},
            {"track right of the thumb", 3 * w / 4, Qt::Key_unknown, -bar->pageStep()},
            {"left key", -1, Qt::Key_Left, +1},
            {"right key", -1, Qt::Key_Right, -1},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(std::string(b == 0 ? "speed, " : "interval, ") + s.name);
            // Starting from the middle leaves room for a page step either way and keeps the thumb
            // clear of the quarter points that are clicked.
            bar->setValue((bar->minimum() + bar->maximum()) / 2);
            const int before = bar->value();
            if (s.x >= 0)
                click(bar, QPoint(s.x, y));
            else
                key(bar, s.key);
            EXPECT_EQ(bar->value(), before + s.delta);
            EXPECT_EQ(console().Label1[std::size_t(b)]->text(), QString::number(bar->value()));
        }
        // The thumb stands at the left end at the maximum.
        bar->setValue(bar->maximum());
        // At the maximum the left arrow has nowhere to go and must leave the value as it is. The
        // right arrow then takes it one down.
        click(bar, QPoint(2, y));
        EXPECT_EQ(bar->value(), bar->maximum());
        click(bar, QPoint(w - 3, y));
        EXPECT_EQ(bar->value(), bar->maximum() - 1);
    }
    // The last click left each bar one below its maximum, and these values must have reached the
    // panel's scrolling text too.
    EXPECT_EQ(panel().ChimeiCtl->Speed(), 1999);
    EXPECT_EQ(panel().ChimeiCtl->ScrollStartWait(), 2999);
}

TEST_F(ConsoleTest, PreviewOpenedAtTheScreenEdgeStaysOnScreen)
{
    const QRect screen = console().screen()->geometry();
    const QPoint startPlace = console().frameGeometry().topLeft();
    ASSERT_EQ(console().frameGeometry().bottomRight(), screen.bottomRight());

    // The window grows from 353 to 594 pixels while standing in the screen's corner. It has to
    // move left by the difference of 241 to stay in view.
    console().Check4->click();   // ">>"
    EXPECT_EQ(console().width(), 594);
    EXPECT_TRUE(screen.contains(console().frameGeometry())) << console().frameGeometry().x();
    EXPECT_EQ(console().frameGeometry().bottomRight(), screen.bottomRight());
    const QPoint widened = console().frameGeometry().topLeft();
    console().Check4->click();   // "<<" leaves it where it is
    EXPECT_EQ(console().frameGeometry().topLeft(), widened);

    // At start with the preview open, from the start-up place.
    ConsoleSettings s = console().GetCtrlDataInfo();
    // Pixels times 15 give the twips that the settings hold. The stored place is that of the
    // narrow window, so applying it with the preview open needs the same shift.
    s.Left = startPlace.x() * 15;
    s.Top = startPlace.y() * 15;
    s.PreviewOpen = 1;
    console().SetCtrlDataInfo(s);
    EXPECT_TRUE(screen.contains(console().frameGeometry()));
    EXPECT_EQ(console().frameGeometry().right(), screen.right());
}

// The entry frame behind is out of reach: nothing in it is a stop of the Tab chain
// (visible, enabled, taking Tab focus), and a click there lands on the frame in front.
TEST_F(ConsoleTest, OnlyTheEntryFrameInFrontTakesFocus)
{
    console().show();
    // Frame1[1] is the keypad and Frame1[0] holds the lists. Double-clicking frame 1 - front sends
    // it back and leaves front on top.
    for (int front : {1, 0}) {
        SCOPED_TRACE(front == 1 ? "keypad in front" : "lists in front");
        console().Frame1_DblClick(1 - front);
        QWidget* back = console().Frame1[std::size_t(1 - front)];
        QWidget* inFront = console().Frame1[std::size_t(front)];
        int stopsInFront = 0;
        QWidget* w = &console();
        // The focus chain is a ring, so the walk starts at the console and ends when it comes
        // round to it again. Testing at the end of the loop lets the first step leave the start.
        do {
            w = w->nextInFocusChain();
            const bool stop = (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled();
            if (stop) {
                EXPECT_FALSE(back->isAncestorOf(w)) << w->objectName().toStdString();
                // The bool adds 0 or 1.
                stopsInFront += inFront->isAncestorOf(w);
            }
        } while (w != &console());
        // Without this, a chain with no Tab stops at all would pass the check on the frame behind.
        EXPECT_GT(stopsInFront, 0);
        QWidget* hit = console().childAt(inFront->geometry().center());
        EXPECT_TRUE(hit == inFront || inFront->isAncestorOf(hit));
    }
}

// The section lists are narrower than a scroll bar: the digit in view shows whole, and the
// wheel still scrolls them. Keypad keys look disabled while they are (display clear).
TEST_F(ConsoleTest, DigitListsShowTheirDigitAndDisabledKeysLookIt)
{
    console().show();
    console().Frame1_DblClick(1);
    QListWidget* section = console().List3[0];
    EXPECT_FALSE(section->verticalScrollBar()->isVisible());
    // Counts dark pixels to find out whether a digit is drawn. The outer two pixels on each side
    // are left out, so that the widget's border does not count as ink.
    auto ink = [](QWidget* w) {
        const QImage img = w->grab().toImage();
        int dark = 0;
        for (int y = 2; y < img.height() - 2; ++y)
            for (int x = 2; x < img.width() - 2; ++x)
                dark += qGray(img.pixel(x, y)) < 100;
        return dark;
    };
    std::map<int, QImage> shown;
    for (int row : {1, 8}) {
        section->setCurrentRow(row);
        // The selection's highlight would change the picture by itself, so it is removed before
        // the digit is measured.
        section->clearSelection();
        section->scrollToItem(section->item(row), QAbstractItemView::PositionAtTop);
        EXPECT_GT(ink(section), 8) << row;
        shown[row] = section->grab().toImage();
    }
    // Ink alone could come from a clipped or wrong drawing. Rows 1 and 8 must also look different.
    EXPECT_NE(shown[1], shown[8]);
    const int before = section->verticalScrollBar()->value();
    // A delta of +120 is one notch of an ordinary wheel, away from the user, and scrolls up. The
    // list was left at row 8, so there is room for its value to fall.
    QWheelEvent wheel(QPointF(5, 5), section->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(section->viewport(), &wheel);
    EXPECT_LT(section->verticalScrollBar()->value(), before);

    writeRoute(QStringLiteral("1.hy3"), fiveStops());
    console().Frame1_DblClick(0);
    QPushButton* seven = console().CommandButton1[7];
    // A point at half height near the left edge, where the key's face is compared and not its
    // label.
    const QPoint middle(4, seven->height() / 2);
    const QRgb enabled = seven->grab().toImage().pixel(middle);
    // The timer is not fired yet, so the key is seen in its disabled state during the lamp test.
    setRoute(QStringLiteral("1"), QStringLiteral("1"));
    EXPECT_FALSE(seven->isEnabled());                                  // the lamp test
    EXPECT_NE(seven->grab().toImage().pixel(middle), enabled);
    timer.fireAll();
    EXPECT_EQ(seven->grab().toImage().pixel(middle), enabled);
    console().Check1->click();                                         // display clear
    EXPECT_FALSE(seven->isEnabled());
    EXPECT_NE(seven->grab().toImage().pixel(middle), enabled);
}

TEST_F(ConsoleTest, BacklightSetsColourAndPicture)
{
    SettingsStore& s = sim->settings();
    s.setOption3(1);
    s.setOption3(2);   // ON1: user picture
    s.txtSelectPanel[1] = dir.filePath(QStringLiteral("missing.bmp"));
    // A picture file that does not exist leaves the panel's picture as it was, with no message
    // expected, while the backlight colour still changes.
    const QImage before = panel().Picture();
    console().Option4[1]->click();
    EXPECT_EQ(panel().Picture(), before);
    EXPECT_TRUE(panel().lblSeiriNum[1]->styleSheet().contains(QStringLiteral("#c0ffc0")));

    QFile bad(dir.filePath(QStringLiteral("bad.bmp")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    // Closed by hand so that the text is on disk before the console reads the file.
    bad.close();
    s.txtSelectPanel[1] = bad.fileName();
    ModalCatcher catcher;
    // This file exists but cannot be read as a picture, which is reported with error 481. The
    // handler is called directly, as option 1 is already chosen.
    console().Option4_Click(1);
    ASSERT_EQ(catcher.seen().size(), 1u);
    EXPECT_EQ(catcher.seen()[0].title, QStringLiteral("エラー"));
    EXPECT_TRUE(catcher.seen()[0].text.contains(QStringLiteral("エラーコード：481")));
}

TEST_F(ConsoleTest, ExitAsksAndNoKeepsEverything)
{
    {
        // The catcher answers with the button whose text it is given. Each lives in its own block,
        // so the No is gone before the Yes is set up.
        ModalCatcher no(QStringLiteral("いいえ(&N)"));
        console().close();
        ASSERT_EQ(no.seen().size(), 1u);
        EXPECT_EQ(no.seen()[0].title, QStringLiteral("トルマリオの終了確認"));
        EXPECT_EQ(no.seen()[0].text, QStringLiteral("トルマリオを終了しますか？"));
    }
    EXPECT_FALSE(quitCalled);
    EXPECT_TRUE(console().isVisible());
    {
        ModalCatcher yes(QStringLiteral("はい(&Y)"));
        console().close();
    }
    // Agreeing both calls the quit callback and leaves the settings file in the data folder.
    EXPECT_TRUE(quitCalled);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("FD-630.in4"))));
}

TEST(ConsoleVersion, TextHasModelVersionAndYear)
{
    const QString t = frmCtl::versionText(QStringLiteral("FD-630"), 2026);
    EXPECT_TRUE(t.startsWith(QStringLiteral("型番：FD-630\r\nバージョン：4.0.12\r\n\r\n")));
    EXPECT_TRUE(t.endsWith(QStringLiteral("2026\r\n")));
    // The opening checked above has three line ends and the closing year one, so exactly one more
    // lies between them.
    EXPECT_EQ(t.count(QStringLiteral("\r\n")), 5);
}

TEST_F(ConsoleTest, DigitListsGiveRouteAndSection)
{
    std::vector<StopRecord> stops;
    // Twenty stops, because section 12 has to be smaller than the number of stops.
    for (int i = 0; i < 20; ++i)
        stops.push_back(stop(QStringLiteral("停留所%1").arg(i + 1), i + 1, {100}));
    writeRoute(QStringLiteral("123.hy3"), stops);
    const int route[5] = {0, 0, 1, 2, 3};
    for (int i = 0; i < 5; ++i)
        console().List2[std::size_t(i)]->setCurrentRow(route[i]);
    // Rows 0, 1, 2 read as 012, which is section 12 and so index 11.
    const int section[3] = {0, 1, 2};
    for (int i = 0; i < 3; ++i)
        console().List3[std::size_t(i)]->setCurrentRow(section[i]);
    console().Command1_Click(0);
    timer.fireAll();
    EXPECT_EQ(sim->data().RouteText, QStringLiteral("00123"));
    EXPECT_EQ(sim->data().StartSection, 12);
    EXPECT_EQ(sim->data().CurrentIndex, 11);

    // Lists with nothing selected: route 0 (0.hy3) and section 1.
    for (QListWidget* l : console().List2)
        l->clearSelection();
    for (QListWidget* l : console().List3)
        l->clearSelection();
    writeRoute(QStringLiteral("0.hy3"), stops);
    console().Command1_Click(0);
    timer.fireAll();
    EXPECT_EQ(sim->data().RouteText, QString());
    EXPECT_EQ(sim->data().StartSection, 1);
}

TEST_F(ConsoleTest, ControlsStandAtTheirLayoutPlaces)
{
    frmCtl& c = console();
    // Places in twips (15 to the pixel); inside a frame relative to the frame.
    struct Row {
        QWidget* w;
        int left, top, width, height;
    };
    // Each value is a multiple of 15, so the division below is exact. A top of -60 puts the entry
    // frames 4 pixels above the window's edge.
    std::vector<Row> rows = {
        {c.Frame1[0], 30, -60, 1995, 2625},
        {c.Frame1[1], 30, -60, 1995, 2625},
        {c.Command1[0], 105, 1455, 1845, 315},
        {c.Command1[1], 330, 2250, 1380, 315},
        {c.Label2[0], 225, 180, 810, 315},
        {c.Label2[2], 1290, 180, 465, 270},
        {c.Check1, 2130, 75, 1275, 375},
        {c.Command2[0], 2070, 495, 645, 750},
        {c.Command2[1], 2730, 495, 690, 750},
        {c.grpM_Tape, 2085, 1260, 1290, 1275},
        {c.Frame2, 3465, 60, 1695, 720},
        {c.Frame6, 3450, 780, 1725, 1410},
        {c.HScroll1[0], 120, 405, 1440, 180},
        {c.HScroll1[1], 135, 900, 1410, 180},
        {c.Command4, 3450, 2250, 840, 300},
        {c.Command8, 4290, 2250, 870, 300},
        {c.Check4, 4935, 45, 330, 300},
        {c.Combo1, 5430, 2160, 3000, 300},
    };
    // The lists stand 195 twips apart but are 465 wide, so each overlaps the next one: 13 pixels
    // against 31.
    const int routeLefts[5] = {90, 285, 480, 675, 870};
    for (int i = 0; i < 5; ++i)
        rows.push_back({c.List2[std::size_t(i)], routeLefts[i], 915, 465, 315});
    const int sectionLefts[3] = {1230, 1470, 1710};
    for (int i = 0; i < 3; ++i)
        rows.push_back({c.List3[std::size_t(i)], sectionLefts[i], 915, 225, 315});
    const int keyTops[4] = {570, 975, 1395, 1815};
    const int keyLefts[3] = {330, 810, 1290};
    // Keys by row from the top, as on a calculator, with the route key 10 and section key 11 to
    // the right of 0.
    const int keys[4][3] = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}, {0, 10, 11}};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 3; ++k)
            rows.push_back({c.CommandButton1[std::size_t(keys[r][k])], keyLefts[k], keyTops[r], 450, 390});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.w->objectName().toStdString());
        EXPECT_EQ(r.w->geometry(), QRect(r.left / 15, r.top / 15, r.width / 15, r.height / 15));
    }
    EXPECT_EQ(c.picSeirikenPrev->pos(), QPoint(5415 / 15, 390 / 15));
    EXPECT_EQ(c.Check2->pos(), QPoint(105 / 15, 1125 / 15));
    EXPECT_EQ(c.CommandButton1[10]->text(), QStringLiteral("系統"));
    EXPECT_EQ(c.CommandButton1[11]->text(), QStringLiteral("区間"));
    // A keypad button takes presses inside its rounded region only.
    EXPECT_TRUE(c.CommandButton1[5]->mask().contains(QPoint(15, 13)));
    EXPECT_FALSE(c.CommandButton1[5]->mask().contains(QPoint(1, 1)));
    EXPECT_FALSE(c.CommandButton1[5]->mask().contains(QPoint(2, 2)));
    EXPECT_TRUE(c.CommandButton1[5]->mask().contains(QPoint(3, 2)));
}
