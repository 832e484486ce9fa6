#pragma once
// The console "集中操作盤": route entry, stepping, display clear, backlight,
// scroll bars, late-night fares, options, version box and the ticket preview area.
#include <QCheckBox>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "settings/ConsoleSettings.h"
#include "console/StyleSheetBatch.h"
#include "console/RouteEntry.h"
#include "sound/mdlM_Tape.h"

class DataIo;
class Form1;
class InputGate;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QRadioButton;
class QScrollBar;
class SeirikenPreview;
class SequenceTimer;
class SettingsStore;
class TicketPreviewQueue;
class mdlSndAPI;

class BlackFrame;
class EntryFrame;

class frmCtl : public QWidget, public TapeView {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 353;   // 5295 twips
    static constexpr int kClientHeight = 173;  // 2595 twips

    struct Hooks {
        std::function<void()> showOptions;        // the options dialog, modal
        std::function<void()> saveIni;            // at a confirmed exit
        std::function<void()> quit;               // ends the program
        QString modelName = QStringLiteral("FD-630");
        QString settingsFile;                     // the .in4 the simulator reads, for the editor's preview
        // The controls' style sheets are set when the console first shows rather than
        // while it is built (a start that puts the panel on the screen first).
        bool lookWhenShown = false;
    };

    frmCtl(Form1& panel, DataIo& data, const SettingsStore& settings, mdlSndAPI& snd,
           SequenceTimer& timer, Hooks hooks);
    ~frmCtl() override;

    void setTape(mdlM_Tape* tape) { tape_ = tape; }
    mdlM_Tape* tape() const { return tape_; }

    // Controls, by their names.
    std::array<EntryFrame*, 2> Frame1{};
    std::array<QListWidget*, 5> List2{};
    std::array<QListWidget*, 3> List3{};
    std::array<QPushButton*, 2> Command1{};
    std::array<QLabel*, 3> Label2{};
    std::array<QPushButton*, 12> CommandButton1{};
    QPushButton* Check1 = nullptr;
    std::array<QPushButton*, 2> Command2{};
    QGroupBox* grpM_Tape = nullptr;
    QPushButton* cmdTapeBack = nullptr;
    QPushButton* cmdTapeNext = nullptr;
    QPushButton* cmdTapeStop = nullptr;
    QPushButton* cmdTapeSet = nullptr;
    QGroupBox* Frame2 = nullptr;
    std::array<QRadioButton*, 3> Option4{};
    BlackFrame* Frame6 = nullptr;
    std::array<QScrollBar*, 2> HScroll1{};
    std::array<QLabel*, 2> Label1{};
    QCheckBox* Check2 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command8 = nullptr;
    QPushButton* Check4 = nullptr;
    QLabel* Label4 = nullptr;
    SeirikenPreview* picSeirikenPrev = nullptr;
    QComboBox* Combo1 = nullptr;

    std::int16_t EntryMode = 0;
    QString KeepDate;

    // Handlers.
    void Form_Load();
    void Command1_Click(int index);
    void Command2_Click(int index);
    void CommandButton1_Click(int index);
    void List2_Click(int index);
    void List3_Click(int index);
    void Frame1_DblClick(int index);
    void Check1_Click();
    void HScroll1_Change(int index);
    void Command4_Click();
    void Command8_Click();
    void Check4_Click();
    void Option4_Click(int index);
    void cmdTapeBack_Click();
    void cmdTapeNext_Click();
    void DispData(std::int16_t n);
    // Steps straight to stop n (1 to the route's last) as a step to it does: its
    // stepping sound, synchronous as set, then DispData.
    void StepTo(std::int16_t n);
    // A jump straight to stop n asked from outside the step buttons (a remote caller,
    // the leader followed): StepTo, told by jumpedTo first.
    void JumpTo(std::int16_t n);
    // The stop the panel shows (DispData's last), 0 before the first and during
    // a route's lamp test; a step waiting for its sound has not changed it yet.
    int shownStop() const { return shownStop_; }

    ConsoleSettings GetCtrlDataInfo() const;
    void SetCtrlDataInfo(const ConsoleSettings& s);

    // The end that the exit question's "はい" makes, without asking: stop name blanked,
    // sounds closed, speech released, settings saved, program ended. Once only.
    void endConfirmed();

    // The index of the selected backlight button.
    int backlightIndex() const;

    // The version box text.
    static QString versionText(const QString& modelName, int year);

    // TapeView
    void setTapeFrameEnabled(bool enabled) override;
    void setTapeCaption(const QString& caption) override;
    void setTapeButtonsEnabled(bool enabled) override;

    bool inputClosed() const;

    // A red dot on the console while the panel is being recorded.
    void setRecordingMark(bool on);
    bool recordingMark() const { return recordingMark_; }
    // The time recorded so far, shown with the dot.
    void setRecordingElapsed(qint64 ms);
    InputGate& gate() { return *gate_; }
    // The ticket of a stop is drawn after the panel has repainted.
    TicketPreviewQueue& ticketQueue() { return *ticketQueue_; }
    const DataIo& data() const { return data_; }
    Form1& panel() { return panel_; }
    // While set, a message the console would show in a box goes here instead, so
    // a remote caller gets it as its answer and nothing waits for a click.
    void setMessageSink(std::function<void(const QString&)> sink) { messageSink_ = std::move(sink); }
    // Where positions given to the console go (stepping by position): an empty
    // answer takes the position, else it is why not.
    using PositionSink = std::function<QString(double lat, double lon, qint64 timeMs)>;
    void setPositionSink(PositionSink sink) { positionSink_ = std::move(sink); }
    const PositionSink& positionSink() const { return positionSink_; }
    // More entries for the console's context menu, added when it opens, in the order given.
    void addContextMenuExtra(std::function<void(QMenu&)> extra) { contextMenuExtras_.push_back(std::move(extra)); }

    // The route typed on the keypad or in the digit lists, else the route set last; empty
    // when there is neither.
    QString enteredRouteText() const;

    void setVisible(bool visible) override;

Q_SIGNALS:
    // A stop has been put on the panel (route setting, stepping, display clear ending).
    void stopShown(int number, const QString& name);
    // A route has been set ("リセット" after its lamp test): a new run begins.
    void routeSet();
    // "リセット" has loaded a route (its lamp test begins): the route as keyed in, the section.
    void routeEntered(const QString& route, int section);
    // JumpTo was asked for stop n.
    void jumpedTo(int stop);

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;   // "運賃データを編集..."

private:
    void buildEntryFrames();
    void buildRightSide();
    void buildPreviewArea();
    void continueRouteSetting();
    void keepWidenedOnScreen();
    void showMessage(const QString& text);
    QString dateText() const;

    Form1& panel_;
    DataIo& data_;
    const SettingsStore& settings_;
    mdlSndAPI& snd_;
    SequenceTimer& timer_;
    Hooks hooks_;
    mdlM_Tape* tape_ = nullptr;
    InputGate* gate_ = nullptr;
    TicketPreviewQueue* ticketQueue_ = nullptr;
    Keypad keypad_;
    StyleSheetBatch look_;
    bool closing_ = false;
    bool recordingMark_ = false;
    qint64 recordingElapsedS_ = 0;
    int shownStop_ = 0;
    std::function<void(const QString&)> messageSink_;
    std::vector<std::function<void(QMenu&)>> contextMenuExtras_;
    PositionSink positionSink_;
};

// The navy late-night check box.
class NavyCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "データ戻し", "データ送り": yellow, with the focus frame the style would draw on grey.
class YellowButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A black frame with a thin grey border.
class BlackFrame : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An entry frame, whose background takes a double click.
class EntryFrame : public BlackFrame {
    Q_OBJECT
public:
    using BlackFrame::BlackFrame;
Q_SIGNALS:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
