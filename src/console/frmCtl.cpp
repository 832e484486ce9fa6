/*
 * Turns clicks on the console into changes of route data, panel and sounds. A route entry loads
 * the fare file, closes the input gate for the lamp test and shows the current stop when the timer
 * fires. Stepping and jumping meet in StepTo, which moves data_.CurrentIndex, plays a sound if one
 * is set and then has DispData fill the panel and preview. CurrentIndex counts from 0, stop
 * numbers from 1. Each closing of the gate is undone in a later callback with the same mode, so
 * input stays held between the two.
 */
#include "console/frmCtl.h"
#include "console/ConsoleKeys.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTime>
#include <algorithm>

#include "console/DispDataPlan.h"
#include "console/FocusMark.h"
#include "console/InputGate.h"
#include "console/SequenceTimer.h"
#include "controls/digit/M_Degit.h"
#include "controls/stopname/ChimeiCtl_B.h"
#include "core/DataIo.h"
#include "panel/Form1.h"
#include "panel/PanelPicture.h"
#include "platform/MessageBox.h"
#include "platform/QeltRes.h"
#include "preview/SeirikenPreview.h"
#include "preview/TicketPreviewQueue.h"
#include "settings/SetProp.h"
#include "settings/SettingsStore.h"
#include "sound/mdlSndAPI.h"

namespace {

// Twips to a pixel: 5295 / 15 = 353, the client width.
constexpr int kTwips = 15;
constexpr QRect kRecordingMark(345, 27, 7, 7);
// The time recorded under the dot, down the same strip.
constexpr QRect kRecordingTime(344, 37, 9, 60);

QString systemDateText()
{
    return QDate::currentDate().toString(QStringLiteral("MM-dd-yyyy"));
}

} // namespace

void EntryFrame::mouseDoubleClickEvent(QMouseEvent*)
{
    Q_EMIT doubleClicked();
}

void BlackFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setPen(QColor(128, 128, 128));
    // The border starts 6 pixels down. A one-pixel pen draws one pixel past the rectangle's right
    // and bottom, so both are pulled in by 1 to stay inside the widget.
    p.drawRect(rect().adjusted(0, 6, -1, -1));
}

frmCtl::frmCtl(Form1& panel, DataIo& data, const SettingsStore& settings, mdlSndAPI& snd,
               SequenceTimer& timer, Hooks hooks)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , panel_(panel), data_(data), settings_(settings), snd_(snd), timer_(timer), hooks_(std::move(hooks))
{
    setObjectName(QStringLiteral("frmCtl"));
    setWindowTitle(QStringLiteral("集中操作盤"));
    setFixedSize(kClientWidth, kClientHeight);

    gate_ = new InputGate(this);
    gate_->guard(this);
    gate_->guard(&panel_);

    buildEntryFrames();
    buildRightSide();
    buildPreviewArea();
    new ConsoleKeys(*this);
    // The queue takes a reference to the preview, so picSeirikenPrev must be set before this line.
    ticketQueue_ = new TicketPreviewQueue(*picSeirikenPrev, this);
    if (!hooks_.lookWhenShown)
        look_.apply();
}

void frmCtl::setVisible(bool visible)
{
    // The sheets go on before the window appears. apply() empties the batch, so later shows find
    // nothing left to set.
    if (visible)
        look_.apply();
    QWidget::setVisible(visible);
}

frmCtl::~frmCtl() = default;

// ---------------------------------------------------------------------------
// Load, close, version

void frmCtl::Form_Load()
{
    panel_.setWindowTitle(QStringLiteral("トルマリオ - 型番:") + hooks_.modelName);
    // Rounded regions of the keypad buttons: (2, 2)-(28, 25), corner ellipse 2 x 2.
    for (QPushButton* b : CommandButton1) {
        // The rectangle covers x 2 to 27 and y 2 to 24; the four subtractions take off its corner
        // pixels.
        QRegion r(2, 2, 26, 23);
        r -= QRegion(2, 2, 1, 1);
        r -= QRegion(27, 2, 1, 1);
        r -= QRegion(2, 24, 1, 1);
        r -= QRegion(27, 24, 1, 1);
        b->setMask(r);
    }
    // tape_ is null until setTape, so the tape must be handed over before this call for TapeInit
    // to run.
    if (tape_)
        tape_->TapeInit();
}

void NavyCheckBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The base class paint is not called, so background, box, tick, caption and focus mark all
    // have to be drawn here, including their disabled colours.
    p.fillRect(rect(), QColor(0, 0, 128));
    const QRect box(2, (height() - 12) / 2, 12, 12);
    p.fillRect(box, isEnabled() ? Qt::white : QColor(192, 192, 192));
    p.setPen(QColor(128, 128, 128));
    p.drawRect(box.adjusted(0, 0, -1, -1));
    if (isChecked()) {
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(box.left() + 2, box.top() + 6, box.left() + 5, box.top() + 9);
        p.drawLine(box.left() + 5, box.top() + 9, box.left() + 10, box.top() + 3);
    }
    p.setPen(isEnabled() ? Qt::white : QColor(160, 160, 160));
    const QRect caption = rect().adjusted(18, 0, 0, 0);
    p.drawText(caption, Qt::AlignVCenter | Qt::AlignLeft, text());
    if (FocusMark::shownByStyle(*this)) {
        // Light, to stand out on the navy.
        const QRect around = fontMetrics().boundingRect(caption, Qt::AlignVCenter | Qt::AlignLeft, text())
                                 .adjusted(-2, -1, 2, 1) & rect();
        FocusMark::draw(p, around, FocusMark::outline(*this).lighter(220));
    }
}

void YellowButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (FocusMark::shownByStyle(*this)) {
        QPainter p(this);
        FocusMark::draw(p, rect(), FocusMark::outline(*this));
    }
}

void frmCtl::paintEvent(QPaintEvent*)
{
    // Painted rather than set in the palette, so dialogs owned by the console keep theirs.
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (recordingMark_) {
        // In the free strip right of the backlight frame, under ">>".
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 0, 0));
        p.drawEllipse(QRectF(kRecordingMark));
        // The time recorded, read downwards along the strip under the dot.
        const qint64 t = recordingElapsedS_;
        // From one hour on the hours are added: 3725 s gives 1:02:05, while 65 s gives 1:05.
        const QString text = t >= 3600 ? QStringLiteral("%1:%2:%3").arg(t / 3600).arg(t / 60 % 60, 2, 10, QLatin1Char('0')).arg(t % 60, 2, 10, QLatin1Char('0'))
                                       : QStringLiteral("%1:%2").arg(t / 60).arg(t % 60, 2, 10, QLatin1Char('0'));
        QFont f = font();
        f.setPixelSize(9);
        p.setFont(f);
        p.setPen(QColor(255, 90, 90));
        // After the shift and the quarter turn, text runs down the window and local y points left.
        // The rectangle therefore starts at minus its width: local y from -9 to 0 lands on x 353
        // back to 344, inside the strip.
        p.translate(kRecordingTime.left(), kRecordingTime.top());
        p.rotate(90);
        p.drawText(QRect(0, -kRecordingTime.width(), kRecordingTime.height(), kRecordingTime.width()),
                   Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

void frmCtl::setRecordingMark(bool on)
{
    recordingMark_ = on;
    // The extra pixel on each side covers the antialiased edge of the dot. The time is repainted
    // too, since it appears and vanishes with the dot.
    update(kRecordingMark.adjusted(-1, -1, 1, 1));
    update(kRecordingTime);
}

void frmCtl::setRecordingElapsed(qint64 ms)
{
    const qint64 s = ms / 1000;
    // Repaints only when the whole second changes: 1000 ms and 1999 ms both give 1.
    if (s == recordingElapsedS_)
        return;
    recordingElapsedS_ = s;
    update(kRecordingTime);
}

void frmCtl::closeEvent(QCloseEvent* event)
{
    // Once the end has been confirmed, a further close goes through without asking again.
    if (closing_) {
        event->accept();
        return;
    }
    // Ignored even when the answer is yes: the program then ends through hooks_.quit in
    // endConfirmed, not by this window closing.
    event->ignore();
    // A recording running is finished by the exit: the question says so.
    const QString question = recordingMark_ ? QStringLiteral("録画中です。録画を終えて保存し、トルマリオを終了しますか？")
                                            : QStringLiteral("トルマリオを終了しますか？");
    if (!askYesNo(this, QStringLiteral("トルマリオの終了確認"), question))
        return;
    endConfirmed();
}

void frmCtl::endConfirmed()
{
    // A signal may have ended the program while the question was open.
    if (closing_)
        return;
    // Set before the steps below, so a close or a second call arriving during them does not start
    // the ending again. Saving comes before quit.
    closing_ = true;
    panel_.ChimeiCtl->SetChimei(QString());
    panel_.DeleteRgn();
    snd_.SndCloseAll();
    if (tape_)
        tape_->TapeRelease();
    if (hooks_.saveIni)
        hooks_.saveIni();
    if (hooks_.quit)
        hooks_.quit();
}

QString frmCtl::versionText(const QString& modelName, int year)
{
    const QString crlf = QStringLiteral("\r\n");
    return QStringLiteral("型番：") + modelName + crlf
         + QStringLiteral("バージョン：%1.%2.%3").arg(FD_VERSION_MAJOR).arg(FD_VERSION_MINOR).arg(FD_VERSION_PATCH) + crlf
         + crlf
         + QStringLiteral("路線バス運賃表示器シミュレーター") + crlf
         + QStringLiteral("Copyright (C) FD-630 シミュレーター開発チーム %1").arg(year) + crlf;
}

void frmCtl::Command8_Click()
{
    panel_.setEnabled(false);
    Call_dlg110(this, 1, versionText(hooks_.modelName, QDate::currentDate().year()));
    panel_.setEnabled(true);
}

// ---------------------------------------------------------------------------
// Route setting

void frmCtl::Command1_Click(int index)
{
    const QString fareFolder = RouteEntry::withSeparator(settings_.Text2[0]);
    const QString tapeFolder = RouteEntry::withSeparator(settings_.Text2[1]);
    snd_.SndPlay(settings_.txtSelectSound[0], QStringLiteral("S1"), 0, 0);

    QString routeText;
    QString sectionText;
    if (index == 1) {
        routeText = Label2[0]->text();
        sectionText = Label2[2]->text();
    } else {
        // The selected items' texts are joined in list order. A list without a selection adds
        // nothing, not a zero: 1, none and 3 give 13.
        for (QListWidget* l : List2)
            if (l->currentItem() && l->currentItem()->isSelected())
                routeText += l->currentItem()->text();
        for (QListWidget* l : List3)
            if (l->currentItem() && l->currentItem()->isSelected())
                sectionText += l->currentItem()->text();
    }
    const std::int16_t startSection = RouteEntry::startSection(sectionText);
    // Only the file name loses leading zeros: 00123 opens 123.hy3, while LoadRoute and
    // routeEntered still receive 00123.
    const QString route = RouteEntry::routeNumber(routeText);

    if (tape_)
        tape_->TapeLoad(tapeFolder, route);
    // The entry replaces the route on the panel only once its fare file has loaded.
    const DataIo::LoadResult r = data_.LoadRoute(fareFolder + route + QStringLiteral(".hy3"), routeText, startSection);
    // The gate is still open and the digits untouched at this point, so a failed load can return
    // with nothing to undo.
    if (!r.ok) {
        showMessage(r.message);
        return;
    }
    Q_EMIT routeEntered(routeText, startSection);
    panel_.ChimeiCtl->SetChimei(QStringLiteral("系統選別中"));
    shownStop_ = 0;
    for (int i = 1; i <= 6; ++i)
        panel_.Degit[std::size_t(i)]->ResetDegit(true);
    // The lamp test: the panel repaints while the console takes no input.
    gate_->close();
    // The buttons are disabled on top of the closed gate; continueRouteSetting must undo both.
    for (QPushButton* b : CommandButton1)
        b->setEnabled(false);
    panel_.update();
    // Returning to the event loop lets the panel repaint during the three seconds. With the
    // default timer, the context object this keeps the step from running after the console is
    // destroyed.
    timer_.singleShot(3000, this, [this] { continueRouteSetting(); });
}

void frmCtl::continueRouteSetting()
{
    // Pairs with the close in Command1_Click, both in the default refusing mode. Without it the
    // console would go on dropping input.
    gate_->open();
    for (QPushButton* b : CommandButton1)
        b->setEnabled(true);
    for (int i = 1; i <= 6; ++i)
        panel_.Degit[std::size_t(i)]->setValue(QVariant(0));
    Command2[0]->setEnabled(true);
    Command2[1]->setEnabled(true);
    Check1->setEnabled(true);
    // The date is fixed here, at route setting. With Option4[1] dateText keeps returning it even
    // after midnight, whereas Option4[0] reads the system date afresh for each stop.
    KeepDate = (settings_.Option4[0] || settings_.Option4[1]) ? systemDateText() : settings_.Label10;
    // Emitted before DispData, so listeners learn of the new run before its first stopShown.
    Q_EMIT routeSet();
    DispData(std::int16_t(data_.CurrentIndex + 1));
}

bool frmCtl::inputClosed() const
{
    // True for both modes, whether input is being dropped or queued.
    return gate_->isClosed();
}

// ---------------------------------------------------------------------------
// Stop display

QString frmCtl::dateText() const
{
    if (settings_.Option4[0])
        return systemDateText();
    if (settings_.Option4[1])
        return KeepDate;
    return settings_.Label10;
}

void frmCtl::DispData(std::int16_t n)
{
    // Bounds n by the whole table; StepTo and JumpTo apply the limit of the route's last row.
    if (n < 1 || n > FareTable::kRows)
        return;
    const StopRecord& row = data_.Table(n);
    const DispDataPlan plan = DispDataPlan::compute(row, n, data_.StartSection, Check2->isChecked(),
                                                    settings_, data_.RouteText);
    // A position for which the plan holds no value is skipped, so DispData leaves that digit as it
    // was.
    for (int i = 1; i <= 6; ++i)
        if (plan.value[std::size_t(i)])
            panel_.Degit[std::size_t(i)]->setValue(*plan.value[std::size_t(i)]);

    const QString date = dateText();
    if (settings_.chkUseSeiriPrev != 0) {
        // Cleared and drawn once the panel shows the stop.
        ticketQueue_->request({settings_.txtSeiriPlgDir, row.Chimei, date,
                               QTime::currentTime().toString(QStringLiteral("hh:mm:ss")),
                               std::int32_t(RouteEntry::routeNumber(data_.RouteText).toLongLong()), row.SeiriNum,
                               n, std::int16_t(Combo1->currentIndex())});
    } else {
        // A request still waiting could otherwise draw into the preview after it has been cleared.
        ticketQueue_->cancel();
        picSeirikenPrev->clear();
    }
    panel_.ChimeiCtl->SetChimei(row.Chimei);
    // Set before stopShown, so a listener that asks shownStop() gets this stop.
    shownStop_ = n;
    Q_EMIT stopShown(n, row.Chimei);
}

void frmCtl::showMessage(const QString& text)
{
    // The sink comes first, because a box would wait for a click that a remote caller cannot give.
    if (messageSink_) {
        messageSink_(text);
        return;
    }
    messageBox(this, MessageIcon::None, QStringLiteral("トルマリオVed4"), text);
}

// ---------------------------------------------------------------------------
// Stepping and entry

void frmCtl::Command2_Click(int index)
{
    if (index == 0) {
        if (data_.CurrentIndex <= 0)
            return;
        // CurrentIndex counts from 0, so its value is already the number of the previous stop: at
        // index 4, stop 5 is current, back goes to 4 and forward, with + 2, to 6.
        StepTo(std::int16_t(data_.CurrentIndex));
    } else {
        // The last stop of the route, never beyond the table.
        if (data_.CurrentIndex + 1 >= data_.lastRow())
            return;
        StepTo(std::int16_t(data_.CurrentIndex + 2));
    }
}

void frmCtl::JumpTo(std::int16_t n)
{
    // StepTo checks the same range, but the check is needed here too so that jumpedTo is not
    // emitted for a stop that will be refused.
    if (n < 1 || n > data_.lastRow())
        return;
    Q_EMIT jumpedTo(n);
    StepTo(n);
}

void frmCtl::StepTo(std::int16_t n)
{
    if (n < 1 || n > data_.lastRow())
        return;
    // The position moves at once, before the sound ends, so a further step counts from the new
    // stop. shownStop_ follows only in DispData.
    data_.CurrentIndex = std::int16_t(n - 1);
    const StopRecord& row = data_.Table(data_.CurrentIndex + 1);
    QString sound;
    // Option2[0] gives every stop the same sound. Otherwise the fare column chosen by Combo1
    // decides: Combo1 = 0 reads Data[1], and a value of 2 there picks txtSelectSound[9]. Values
    // outside 1 to 3 leave the sound empty.
    if (settings_.Option2[0]) {
        sound = settings_.txtSelectSound[7];
    } else {
        const int k = settings_.Combo1 + 1;
        const int v = (k >= 1 && k <= FareTable::kColumns) ? row.Data[std::size_t(k)] : 0;
        if (v >= 1 && v <= 3)
            sound = settings_.txtSelectSound[std::size_t(7 + v)];
    }
    // With no sound there is no callback to wait for, so the stop is shown directly and the gate
    // stays untouched.
    if (sound.isEmpty()) {
        DispData(n);
        return;
    }
    const std::int16_t sync = settings_.Option6[0] ? -1 : 0;
    // Closed before SndPlay, so the callback finds a closing to pair with however soon it runs. An
    // asynchronous sound leaves the gate alone.
    if (sync != 0)
        gate_->close(InputGate::Mode::Queue);
    // n is captured by value: the callback shows the stop this step was made for, even if
    // CurrentIndex has moved on since.
    snd_.SndPlay(sound, QStringLiteral("S2"), sync, 0, [this, n, sync] {
        if (sync != 0)
            gate_->open(InputGate::Mode::Queue);
        DispData(n);
    });
}

void frmCtl::CommandButton1_Click(int index)
{
    snd_.SndPlay(settings_.txtSelectSound[1], QStringLiteral("S1"), 0, 0);
    QString route = Label2[0]->text();
    QString section = Label2[2]->text();
    // press works on plain strings, so the label texts are copied out and written back. A press it
    // ignores, such as a digit beyond the limit, writes the same texts again.
    keypad_.press(index, route, section);
    Label2[0]->setText(route);
    Label2[2]->setText(section);
}

void frmCtl::List2_Click(int)
{
    snd_.SndPlay(settings_.txtSelectSound[1], QStringLiteral("S1"), 0, 0);
}

void frmCtl::List3_Click(int)
{
    snd_.SndPlay(settings_.txtSelectSound[0], QStringLiteral("S1"), 0, 0);
}

void frmCtl::Frame1_DblClick(int index)
{
    // EntryMode records the frame that was double-clicked and sent back, not the one now in front.
    // SetCtrlDataInfo relies on this when it passes the saved value in again.
    EntryMode = std::int16_t(index);
    const std::size_t back = index == 0 ? 0 : 1;
    Frame1[back]->lower();
    // The frame behind is out of reach: no Tab focus, no keys, no clicks.
    Frame1[back]->hide();
    Frame1[1 - back]->show();
}

void frmCtl::Check1_Click()
{
    // Checked means the display is cleared. The controls disabled here must be enabled again in
    // the other branch.
    if (Check1->isChecked()) {
        panel_.ChimeiCtl->SetChimei(QString());
        for (int i = 1; i <= 6; ++i)
            panel_.Degit[std::size_t(i)]->ResetDegit(false);
        panel_.Timer1->stop();
        panel_.TimeDegit[0]->setValue(QString());
        panel_.TimeDegit[1]->setValue(QString());
        Frame1[0]->setEnabled(false);
        Frame1[1]->setEnabled(false);
        Command2[0]->setEnabled(false);
        Command2[1]->setEnabled(false);
        grpM_Tape->setEnabled(false);
        Frame6->setEnabled(false);
    } else {
        Frame1[0]->setEnabled(true);
        Frame1[1]->setEnabled(true);
        Command2[0]->setEnabled(true);
        Command2[1]->setEnabled(true);
        Frame6->setEnabled(true);
        // Timer1 restarts only if TimeDegit[0] is visible; while it is hidden the timer stays
        // stopped.
        if (panel_.TimeDegit[0]->isVisible())
            panel_.Timer1->start();
        grpM_Tape->setEnabled(tape_ && tape_->SpeechAvailable());
        // CurrentIndex was kept while the display was blank, so the same stop comes back.
        DispData(std::int16_t(data_.CurrentIndex + 1));
    }
}

void frmCtl::HScroll1_Change(int index)
{
    Label1[std::size_t(index)]->setText(QString::number(HScroll1[std::size_t(index)]->value()));
    // Both bars are passed on whichever one moved; index only chooses the label to refresh.
    panel_.ChimeiCtl->setSpeed(std::int16_t(HScroll1[0]->value()));
    panel_.ChimeiCtl->setScrollStartWait(HScroll1[1]->value());
}

void frmCtl::Command4_Click()
{
    // Both windows stay disabled until the modal dialog's hook returns, then both are enabled
    // again.
    panel_.setEnabled(false);
    setEnabled(false);
    if (hooks_.showOptions)
        hooks_.showOptions();
    panel_.setEnabled(true);
    setEnabled(true);
    panel_.ChimeiCtl->SetChimei(QString());
    panel_.ChimeiCtl->SetChimei(data_.Table(data_.CurrentIndex + 1).Chimei);
}

void frmCtl::Check4_Click()
{
    const bool open = Check4->isChecked();
    // Remembered so that only a widening can move the window: open is 9000 / 15 - 6 = 594 pixels,
    // closed 5385 / 15 - 6 = 353.
    const int before = width();
    // 9000 and 5385 twips are the outer widths; the fixed border takes 3 px a side.
    setFixedSize((open ? 9000 : 5385) / kTwips - 6, kClientHeight);
    // Widened at the screen's right edge (its start-up place), the preview would open off screen.
    if (width() > before)
        keepWidenedOnScreen();
    // Combo1, whose index goes into the ticket request, takes no focus while the preview is
    // closed, so Tab passes it by.
    Combo1->setFocusPolicy(open ? Qt::StrongFocus : Qt::NoFocus);
    Check4->setText(open ? QStringLiteral("<<") : QStringLiteral(">>"));
    Check4->setToolTip(open ? QStringLiteral("整理券プレビューを隠します") : QStringLiteral("整理券プレビューを開きます"));
}

void frmCtl::keepWidenedOnScreen()
{
    const QScreen* on = screen();
    if (!on)
        return;
    const QRect area = on->geometry();
    const QRect frame = frameGeometry();
    int left = frame.left();
    // On a screen ending at x 1919, a 600-pixel frame at 1561 ends at 2160, so it moves 241 left
    // to 1320 and ends exactly at 1919.
    if (frame.right() > area.right())
        left -= frame.right() - area.right();
    // If the frame is wider than the screen, the left edge wins and the right side hangs over.
    left = std::max(left, area.left());
    if (left != frame.left())
        move(left, frame.top());
}

// ---------------------------------------------------------------------------
// Backlight

int frmCtl::backlightIndex() const
{
    if (Option4[0]->isChecked())
        return 0;
    // Index 2 is also the answer when no button is checked.
    return Option4[1]->isChecked() ? 1 : 2;
}

void frmCtl::Option4_Click(int index)
{
    if (index < 0 || index > 2)
        return;
    const OleColor colour = settings_.Command5[std::size_t(index)];
    // Maps the backlight index to its switch in Option3: 0 to 6, 1 to 2, 2 to 5. A user picture
    // needs both Option3[1] and that switch.
    static constexpr int kUserOption[3] = {6, 2, 5};
    const bool userPicture = settings_.Option3[1] && settings_.Option3[std::size_t(kUserOption[index])];
    if (userPicture) {
        const QString file = settings_.txtSelectPanel[std::size_t(index)];
        if (FileExists(file)) {
            // On a load error the panel keeps its picture and the message goes to the sink or a
            // box. The number colours below are set in either case.
            const PanelPicture::Result r = PanelPicture::load(file);
            if (r.error == 0)
                panel_.setPicture(r.image);
            else if (messageSink_)
                messageSink_(PanelPicture::errorMessage(r.error));
            else
                messageBox(this, MessageIcon::Critical, QStringLiteral("エラー"), PanelPicture::errorMessage(r));
        }
    } else {
        panel_.setPicture(panel_.imgRes[std::size_t(index)]);
    }
    for (int i = 1; i <= 6; ++i)
        setSeiriNumColour(panel_.lblSeiriNum[std::size_t(i)], colour);
}

// ---------------------------------------------------------------------------
// Announcements

void frmCtl::cmdTapeBack_Click()
{
    if (!tape_)
        return;
    // A synchronous before-announcement sound holds the console until it ends.
    gate_->close(InputGate::Mode::Queue);
    tape_->TapeRewind([this] {
        // Opened before the step, because StepTo may close the gate again for its own synchronous
        // sound.
        gate_->open(InputGate::Mode::Queue);
        // Read inside the callback, so the flag is that of the announcement current after the
        // rewind. Only a flag of 1 moves the stop along with the tape.
        if (tape_->TapeStepFlag(tape_->TapeCurrent()) == 1)
            Command2_Click(0);
    });
}

void frmCtl::cmdTapeNext_Click()
{
    if (!tape_)
        return;
    // The callback has to run once for this closing; until it does, input to both windows stays
    // queued.
    gate_->close(InputGate::Mode::Queue);
    tape_->TapeForward([this] {
        gate_->open(InputGate::Mode::Queue);
        if (tape_->TapeStepFlag(tape_->TapeCurrent()) == 1)
            Command2_Click(1);
    });
}

void frmCtl::setTapeFrameEnabled(bool enabled)
{
    grpM_Tape->setEnabled(enabled);
}

void frmCtl::setTapeCaption(const QString& caption)
{
    grpM_Tape->setTitle(caption);
}

void frmCtl::setTapeButtonsEnabled(bool enabled)
{
    for (QPushButton* b : {cmdTapeBack, cmdTapeNext, cmdTapeStop, cmdTapeSet})
        b->setEnabled(enabled);
}

// ---------------------------------------------------------------------------
// Saved state

ConsoleSettings frmCtl::GetCtrlDataInfo() const
{
    ConsoleSettings s;
    s.EntryMode = EntryMode;
    s.ScrollSpeed = HScroll1[0]->value();
    s.ScrollInterval = HScroll1[1]->value();
    s.LateNight = Check2->isChecked() ? 1 : 0;
    s.PreviewOpen = Check4->isChecked() ? 1 : 0;
    // The frame's corner is saved rather than the client area's, because move() in SetCtrlDataInfo
    // places the frame. At 100 pixels, 1500 twips are stored and come back as 100.
    const QPoint p = frameGeometry().topLeft();
    s.Left = p.x() * kTwips;
    s.Top = p.y() * kTwips;
    return s;
}

void frmCtl::SetCtrlDataInfo(const ConsoleSettings& s)
{
    move(s.Left / kTwips, s.Top / kTwips);
    // Setting a bar passes speed and interval on even when its value stays the same.
    for (int i = 0; i < 2; ++i) {
        QScrollBar* bar = HScroll1[std::size_t(i)];
        // Signals are blocked so that HScroll1_Change runs exactly once for each bar, through the
        // direct call below.
        const QSignalBlocker block(bar);
        // The bar limits the value to its own range, and HScroll1_Change reads it back from the
        // bar, so an out-of-range setting reaches the panel limited.
        bar->setValue(std::int16_t(i == 0 ? s.ScrollSpeed : s.ScrollInterval));
        HScroll1_Change(i);
    }
    // Anything other than 1 becomes 0, which keeps the value usable as an index into the two entry
    // frames.
    EntryMode = s.EntryMode == 1 ? 1 : 0;
    Check4->setChecked(s.PreviewOpen != 0);
    Check2->setChecked(s.LateNight != 0);
    // Replays the saved double click to bring the same frame to the front.
    Frame1_DblClick(EntryMode);
}
