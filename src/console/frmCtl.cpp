#include "console/frmCtl.h"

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
#include <QScrollBar>
#include <QTime>

#include "console/DispDataPlan.h"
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
#include "preview/Zorb.h"
#include "settings/SetProp.h"
#include "settings/SettingsStore.h"
#include "sound/mdlSndAPI.h"

namespace {

constexpr int kTwips = 15;

QRect twips(int left, int top, int width, int height)
{
    return {left / kTwips, top / kTwips, width / kTwips, height / kTwips};
}

QLabel* makeLabel(QWidget* parent, const QString& text, const QRect& geometry, const QString& style)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    l->setStyleSheet(style);
    return l;
}

QString systemDateText()
{
    return QDate::currentDate().toString(QStringLiteral("MM-dd-yyyy"));
}

const QString kWhite = QStringLiteral("color: white; background: transparent;");
const QString kYellowButton =
    QStringLiteral("QPushButton { background: #FFFF00; color: black; border: 1px solid #808080; }"
                   "QPushButton:pressed { background: #C0C000; }"
                   "QPushButton:disabled { background: #808040; color: #404040; }");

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
}

frmCtl::~frmCtl() = default;

void frmCtl::buildEntryFrames()
{
    for (int f = 0; f < 2; ++f) {
        auto* frame = new EntryFrame(this);
        frame->setObjectName(QStringLiteral("Frame1_%1").arg(f));
        frame->setGeometry(twips(30, -60, 1995, 2625));
        connect(frame, &EntryFrame::doubleClicked, this, [this, f] { Frame1_DblClick(f); });
        Frame1[std::size_t(f)] = frame;
    }

    // Digit lists.
    QWidget* lists = Frame1[0];
    makeLabel(lists, QStringLiteral("系統設定"), QRect(8, 14, 120, 16),
              QStringLiteral("color: #FFFFFF; font-weight: bold; background: transparent;"));
    makeLabel(lists, QStringLiteral("系　統"), QRect(20, 42, 40, 14), kWhite);
    makeLabel(lists, QStringLiteral("区間"), QRect(92, 42, 40, 14), kWhite);
    auto* box = new QFrame(lists);
    box->setObjectName(QStringLiteral("Picture1"));
    box->setGeometry(twips(1065, 825, 165, 465));
    box->setStyleSheet(QStringLiteral("background: black;"));
    const QString listStyle = QStringLiteral(
        "QListWidget { background: white; color: black; border: 1px solid #808080; font-size: 12px; }"
        "QScrollBar:vertical { width: 8px; }");
    auto makeDigitList = [&](const QRect& geometry, const QString& name) {
        auto* l = new QListWidget(lists);
        l->setObjectName(name);
        l->setGeometry(geometry);
        for (int d = 0; d <= 9; ++d)
            l->addItem(QString::number(d));
        l->setStyleSheet(listStyle);
        l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        return l;
    };
    static constexpr int kRouteLefts[5] = {90, 285, 480, 675, 870};
    for (int i = 0; i < 5; ++i) {
        List2[std::size_t(i)] = makeDigitList(twips(kRouteLefts[i], 915, 465, 315), QStringLiteral("List2_%1").arg(i));
        connect(List2[std::size_t(i)], &QListWidget::itemClicked, this, [this, i] { List2_Click(i); });
    }
    static constexpr int kSectionLefts[3] = {1230, 1470, 1710};
    for (int i = 0; i < 3; ++i) {
        List3[std::size_t(i)] = makeDigitList(twips(kSectionLefts[i], 915, 225, 315), QStringLiteral("List3_%1").arg(i));
        connect(List3[std::size_t(i)], &QListWidget::itemClicked, this, [this, i] { List3_Click(i); });
    }

    // Keypad.
    QWidget* keys = Frame1[1];
    auto* label9 = new QFrame(keys);
    label9->setObjectName(QStringLiteral("Label9"));
    label9->setGeometry(12, 9, 109, 26);
    label9->setStyleSheet(QStringLiteral("border: 1px solid #C0C0C0; background: black;"));
    const QString orange = QStringLiteral("color: #FF8000; background: transparent; font-size: 16px; font-weight: bold;");
    Label2[0] = makeLabel(keys, QString(), twips(225, 180, 810, 315), orange);
    Label2[1] = makeLabel(keys, QStringLiteral("-"), QRect(75, 12, 10, 21), orange);
    Label2[2] = makeLabel(keys, QString(), twips(1290, 180, 465, 270), orange);
    for (int i = 0; i < 3; ++i) {
        Label2[std::size_t(i)]->setObjectName(QStringLiteral("Label2_%1").arg(i));
        Label2[std::size_t(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    static constexpr int kTops[4] = {570, 975, 1395, 1815};
    static constexpr int kLefts[3] = {330, 810, 1290};
    static constexpr int kLayout[4][3] = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}, {0, 10, 11}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int index = kLayout[r][c];
            const QString caption = index == 10 ? QStringLiteral("系統")
                                  : index == 11 ? QStringLiteral("区間")
                                                : QString::number(index);
            auto* b = new QPushButton(caption, keys);
            b->setObjectName(QStringLiteral("CommandButton1_%1").arg(index));
            b->setGeometry(twips(kLefts[c], kTops[r], 450, 390));
            b->setFocusPolicy(Qt::NoFocus);
            b->setStyleSheet(index < 10
                ? QStringLiteral("QPushButton { background: #C0C0C0; color: black; font-weight: bold; font-size: 13px;"
                                 " border: 1px solid #606060; } QPushButton:pressed { background: #909090; }")
                : QStringLiteral("QPushButton { background: #FFFF00; color: black; font-size: 9px;"
                                 " border: 1px solid #606060; } QPushButton:pressed { background: #C0C000; }"));
            connect(b, &QPushButton::clicked, this, [this, index] { CommandButton1_Click(index); });
            CommandButton1[std::size_t(index)] = b;
        }
    }

    Command1[0] = new QPushButton(QStringLiteral("リセット"), lists);
    Command1[0]->setGeometry(twips(105, 1455, 1845, 315));
    Command1[1] = new QPushButton(QStringLiteral("リセット"), keys);
    Command1[1]->setGeometry(twips(330, 2250, 1380, 315));
    for (int i = 0; i < 2; ++i) {
        Command1[std::size_t(i)]->setObjectName(QStringLiteral("Command1_%1").arg(i));
        connect(Command1[std::size_t(i)], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }
}

void frmCtl::buildRightSide()
{
    Check1 = new QPushButton(QStringLiteral("表示消去"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setCheckable(true);
    Check1->setGeometry(twips(2130, 75, 1275, 375));
    Check1->setEnabled(false);
    connect(Check1, &QPushButton::clicked, this, [this] { Check1_Click(); });

    Command2[0] = new QPushButton(QStringLiteral("データ\n戻し"), this);
    Command2[0]->setGeometry(twips(2070, 495, 645, 750));
    Command2[1] = new QPushButton(QStringLiteral("データ\n送り"), this);
    Command2[1]->setGeometry(twips(2730, 495, 690, 750));
    for (int i = 0; i < 2; ++i) {
        Command2[std::size_t(i)]->setObjectName(QStringLiteral("Command2_%1").arg(i));
        Command2[std::size_t(i)]->setAccessibleName(i == 0 ? QStringLiteral("データ戻し") : QStringLiteral("データ送り"));
        Command2[std::size_t(i)]->setStyleSheet(kYellowButton);
        Command2[std::size_t(i)]->setEnabled(false);
        connect(Command2[std::size_t(i)], &QPushButton::clicked, this, [this, i] { Command2_Click(i); });
    }

    grpM_Tape = new QGroupBox(QStringLiteral("音合使用不可"), this);
    grpM_Tape->setObjectName(QStringLiteral("grpM_Tape"));
    grpM_Tape->setGeometry(twips(2085, 1260, 1290, 1275));
    grpM_Tape->setStyleSheet(QStringLiteral("QGroupBox { color: white; border: 1px solid #808080; margin-top: 6px; font-size: 10px; }"
                                            "QGroupBox::title { subcontrol-origin: margin; left: 4px; }"));
    auto tapeButton = [&](const QString& caption, const QString& name, const QRect& geometry) {
        auto* b = new QPushButton(caption, grpM_Tape);
        b->setObjectName(name);
        b->setGeometry(geometry);
        b->setEnabled(false);
        return b;
    };
    cmdTapeBack = tapeButton(QStringLiteral("戻し"), QStringLiteral("cmdTapeBack"), QRect(4, 16, 38, 30));
    cmdTapeNext = tapeButton(QStringLiteral("送り"), QStringLiteral("cmdTapeNext"), QRect(44, 16, 38, 30));
    cmdTapeStop = tapeButton(QStringLiteral("■"), QStringLiteral("cmdTapeStop"), QRect(4, 50, 38, 30));
    cmdTapeSet = tapeButton(QStringLiteral("調整"), QStringLiteral("cmdTapeSet"), QRect(44, 50, 38, 30));
    connect(cmdTapeBack, &QPushButton::clicked, this, [this] { cmdTapeBack_Click(); });
    connect(cmdTapeNext, &QPushButton::clicked, this, [this] { cmdTapeNext_Click(); });
    connect(cmdTapeStop, &QPushButton::clicked, this, [this] { if (tape_) tape_->TapeStopSpeech(); });
    connect(cmdTapeSet, &QPushButton::clicked, this, [this] { if (tape_) tape_->TapeAdjust(this); });
    grpM_Tape->setEnabled(false);

    Frame2 = new QGroupBox(QStringLiteral("バックライト"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(twips(3465, 60, 1695, 720));
    Frame2->setStyleSheet(QStringLiteral("QGroupBox { color: white; border: 1px solid #808080; margin-top: 6px; }"
                                         "QGroupBox::title { subcontrol-origin: margin; left: 4px; }"
                                         "QRadioButton { color: white; font-size: 10px; spacing: 1px; }"));
    static const char16_t* const kModes[3] = {u"OFF", u"ON1", u"ON2"};
    for (int i = 0; i < 3; ++i) {
        auto* o = new QRadioButton(QString::fromUtf16(kModes[i]), Frame2);
        o->setObjectName(QStringLiteral("Option4_%1").arg(i));
        o->setGeometry(3 + 36 * i, 20, 37, 20);
        connect(o, &QRadioButton::clicked, this, [this, i] { Option4_Click(i); });
        Option4[std::size_t(i)] = o;
    }
    Option4[0]->setChecked(true);

    Frame6 = new BlackFrame(this);
    Frame6->setObjectName(QStringLiteral("Frame6"));
    Frame6->setGeometry(twips(3450, 780, 1725, 1410));
    static const char16_t* const kBars[2] = {u"ｽｸﾛｰﾙ速度", u"ｽｸﾛｰﾙ間隔"};
    static constexpr QRect kBarPlace[2] = {QRect(8, 27, 96, 12), QRect(9, 60, 94, 12)};
    static constexpr int kBarMax[2] = {2000, 3000};
    static constexpr int kBarMin[2] = {1, 0};
    for (int i = 0; i < 2; ++i) {
        auto* caption = makeLabel(Frame6, QString::fromUtf16(kBars[i]), QRect(8, 12 + 33 * i, 60, 14), kWhite);
        caption->setObjectName(QStringLiteral("Label3_%1").arg(i));
        // The left end is the largest value.
        auto* bar = new QScrollBar(Qt::Horizontal, Frame6);
        bar->setObjectName(QStringLiteral("HScroll1_%1").arg(i));
        bar->setRange(kBarMin[i], kBarMax[i]);
        bar->setInvertedAppearance(true);
        bar->setInvertedControls(false);
        bar->setValue(kBarMin[i]);
        bar->setGeometry(kBarPlace[i]);
        HScroll1[std::size_t(i)] = bar;
        Label1[std::size_t(i)] = makeLabel(Frame6, QString::number(kBarMin[i]), QRect(70, 12 + 33 * i, 40, 14),
                                           QStringLiteral("color: #FFFF80; background: transparent;"));
        Label1[std::size_t(i)]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        Label1[std::size_t(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        connect(bar, &QScrollBar::valueChanged, this, [this, i] { HScroll1_Change(i); });
    }
    Check2 = new NavyCheckBox(QStringLiteral("深夜料金"), Frame6);
    Check2->setObjectName(QStringLiteral("Check2"));
    Check2->move(twips(105, 1125, 0, 0).topLeft());
    Check2->resize(100, 18);


    Command4 = new QPushButton(QStringLiteral("設定..."), this);
    Command4->setObjectName(QStringLiteral("Command4"));
    Command4->setGeometry(twips(3450, 2250, 840, 300));
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    Command8 = new QPushButton(QStringLiteral("ﾊﾞｰｼﾞｮﾝ"), this);
    Command8->setObjectName(QStringLiteral("Command8"));
    Command8->setGeometry(twips(4290, 2250, 870, 300));
    connect(Command8, &QPushButton::clicked, this, [this] { Command8_Click(); });
}

void frmCtl::buildPreviewArea()
{
    Check4 = new QPushButton(QStringLiteral(">>"), this);
    Check4->setObjectName(QStringLiteral("Check4"));
    Check4->setCheckable(true);
    Check4->setGeometry(twips(4935, 45, 330, 300));
    Check4->setToolTip(QStringLiteral("整理券プレビューを開きます"));
    connect(Check4, &QPushButton::toggled, this, [this] { Check4_Click(); });

    Label4 = makeLabel(this, QStringLiteral("整理券プレビュー"), QRect(5370 / kTwips, 135 / kTwips, 200, 14), kWhite);
    Label4->setObjectName(QStringLiteral("Label4"));
    picSeirikenPrev = new SeirikenPreview(this);
    picSeirikenPrev->setObjectName(QStringLiteral("picSeirikenPrev"));
    picSeirikenPrev->move(5415 / kTwips, 390 / kTwips);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(twips(5430, 2160, 3000, 300));
}

// ---------------------------------------------------------------------------
// Load, close, version

void frmCtl::Form_Load()
{
    panel_.setWindowTitle(QStringLiteral("トルマリオ - 型番:") + hooks_.modelName);
    // Rounded regions of the keypad buttons: (2, 2)-(28, 25), corner ellipse 2 x 2.
    for (QPushButton* b : CommandButton1) {
        QRegion r(2, 2, 26, 23);
        r -= QRegion(2, 2, 1, 1);
        r -= QRegion(27, 2, 1, 1);
        r -= QRegion(2, 24, 1, 1);
        r -= QRegion(27, 24, 1, 1);
        b->setMask(r);
    }
    if (tape_)
        tape_->TapeInit();
}

void NavyCheckBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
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
    p.drawText(rect().adjusted(18, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void frmCtl::paintEvent(QPaintEvent*)
{
    // Painted rather than set in the palette, so dialogs owned by the console keep theirs.
    QPainter(this).fillRect(rect(), Qt::black);
}

void frmCtl::closeEvent(QCloseEvent* event)
{
    if (closing_) {
        event->accept();
        return;
    }
    event->ignore();
    if (!askYesNo(this, QStringLiteral("トルマリオの終了確認"), QStringLiteral("トルマリオを終了しますか？")))
        return;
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

    data_.RouteText.clear();
    QString sectionText;
    if (index == 1) {
        data_.RouteText = Label2[0]->text();
        sectionText = Label2[2]->text();
    } else {
        for (QListWidget* l : List2)
            if (l->currentItem() && l->currentItem()->isSelected())
                data_.RouteText += l->currentItem()->text();
        for (QListWidget* l : List3)
            if (l->currentItem() && l->currentItem()->isSelected())
                sectionText += l->currentItem()->text();
    }
    data_.StartSection = RouteEntry::startSection(sectionText);
    const QString route = RouteEntry::routeNumber(data_.RouteText);

    if (tape_)
        tape_->TapeLoad(tapeFolder, route);
    const DataIo::LoadResult r = data_.LoadFareFile(fareFolder + route + QStringLiteral(".hy3"));
    if (!r.ok) {
        showMessage(r.message);
        return;
    }
    panel_.ChimeiCtl->SetChimei(QStringLiteral("系統選別中"));
    for (int i = 1; i <= 6; ++i)
        panel_.Degit[std::size_t(i)]->ResetDegit(true);
    // The lamp test: the panel repaints while the console takes no input.
    gate_->close();
    panel_.update();
    timer_.singleShot(3000, this, [this] { continueRouteSetting(); });
}

void frmCtl::continueRouteSetting()
{
    gate_->open();
    for (int i = 1; i <= 6; ++i)
        panel_.Degit[std::size_t(i)]->setValue(QVariant(0));
    Command2[0]->setEnabled(true);
    Command2[1]->setEnabled(true);
    Check1->setEnabled(true);
    KeepDate = (settings_.Option4[0] || settings_.Option4[1]) ? systemDateText() : settings_.Label10;
    DispData(std::int16_t(data_.CurrentIndex + 1));
}

bool frmCtl::inputClosed() const
{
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
    if (n < 1 || n > FareTable::kRows)
        return;
    const StopRecord& row = data_.Table(n);
    const DispDataPlan plan = DispDataPlan::compute(row, n, data_.StartSection, Check2->isChecked(),
                                                    settings_, data_.RouteText);
    for (int i = 1; i <= 6; ++i)
        if (plan.value[std::size_t(i)])
            panel_.Degit[std::size_t(i)]->setValue(*plan.value[std::size_t(i)]);

    const QString date = dateText();
    picSeirikenPrev->clear();
    if (settings_.chkUseSeiriPrev != 0) {
        Zorb_DrawSeiriken(settings_.txtSeiriPlgDir, picSeirikenPrev->image(), row.Chimei, date,
                          QTime::currentTime().toString(QStringLiteral("hh:mm:ss")),
                          std::int32_t(RouteEntry::routeNumber(data_.RouteText).toLongLong()),
                          row.SeiriNum, n, std::int16_t(Combo1->currentIndex()));
        picSeirikenPrev->update();
    }
    panel_.ChimeiCtl->SetChimei(row.Chimei);
}

void frmCtl::showMessage(const QString& text)
{
    messageBox(this, MessageIcon::None, QStringLiteral("トルマリオVed4"), text);
}

// ---------------------------------------------------------------------------
// Stepping and entry

void frmCtl::Command2_Click(int index)
{
    if (index == 0) {
        if (data_.CurrentIndex <= 0)
            return;
        data_.CurrentIndex -= 1;
    } else {
        // The last stop of the route, never beyond the table.
        if (data_.CurrentIndex + 1 >= data_.lastRow())
            return;
        data_.CurrentIndex += 1;
    }
    const StopRecord& row = data_.Table(data_.CurrentIndex + 1);
    QString sound;
    if (settings_.Option2[0]) {
        sound = settings_.txtSelectSound[7];
    } else {
        const int k = settings_.Combo1 + 1;
        const int v = (k >= 1 && k <= FareTable::kColumns) ? row.Data[std::size_t(k)] : 0;
        if (v >= 1 && v <= 3)
            sound = settings_.txtSelectSound[std::size_t(7 + v)];
    }
    const std::int16_t n = std::int16_t(data_.CurrentIndex + 1);
    if (sound.isEmpty()) {
        DispData(n);
        return;
    }
    const std::int16_t sync = settings_.Option6[0] ? -1 : 0;
    if (sync != 0)
        gate_->close();
    snd_.SndPlay(sound, QStringLiteral("S2"), sync, 0, [this, n, sync] {
        if (sync != 0)
            gate_->open();
        DispData(n);
    });
}

void frmCtl::CommandButton1_Click(int index)
{
    snd_.SndPlay(settings_.txtSelectSound[1], QStringLiteral("S1"), 0, 0);
    QString route = Label2[0]->text();
    QString section = Label2[2]->text();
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
    EntryMode = std::int16_t(index);
    Frame1[std::size_t(index == 0 ? 0 : 1)]->lower();
}

void frmCtl::Check1_Click()
{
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
        if (panel_.TimeDegit[0]->isVisible())
            panel_.Timer1->start();
        grpM_Tape->setEnabled(tape_ && tape_->SpeechAvailable());
        DispData(std::int16_t(data_.CurrentIndex + 1));
    }
}

void frmCtl::HScroll1_Change(int index)
{
    Label1[std::size_t(index)]->setText(QString::number(HScroll1[std::size_t(index)]->value()));
    panel_.ChimeiCtl->setSpeed(std::int16_t(HScroll1[0]->value()));
    panel_.ChimeiCtl->setScrollStartWait(HScroll1[1]->value());
}

void frmCtl::Command4_Click()
{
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
    // 9000 and 5385 twips are the outer widths; the fixed border takes 3 px a side.
    setFixedSize((open ? 9000 : 5385) / kTwips - 6, kClientHeight);
    Check4->setText(open ? QStringLiteral("<<") : QStringLiteral(">>"));
    Check4->setToolTip(open ? QStringLiteral("整理券プレビューを隠します") : QStringLiteral("整理券プレビューを開きます"));
}

// ---------------------------------------------------------------------------
// Backlight

int frmCtl::backlightIndex() const
{
    if (Option4[0]->isChecked())
        return 0;
    return Option4[1]->isChecked() ? 1 : 2;
}

void frmCtl::Option4_Click(int index)
{
    if (index < 0 || index > 2)
        return;
    const OleColor colour = settings_.Command5[std::size_t(index)];
    static constexpr int kUserOption[3] = {6, 2, 5};
    const bool userPicture = settings_.Option3[1] && settings_.Option3[std::size_t(kUserOption[index])];
    if (userPicture) {
        const QString file = settings_.txtSelectPanel[std::size_t(index)];
        if (FileExists(file)) {
            const PanelPicture::Result r = PanelPicture::load(file);
            if (r.error == 0)
                panel_.setPicture(r.image);
            else
                messageBox(this, MessageIcon::Critical, QStringLiteral("エラー"), PanelPicture::errorMessage(r.error));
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
    gate_->close();
    tape_->TapeRewind([this] {
        gate_->open();
        if (tape_->TapeStepFlag(tape_->TapeCurrent()) == 1)
            Command2_Click(0);
    });
}

void frmCtl::cmdTapeNext_Click()
{
    if (!tape_)
        return;
    gate_->close();
    tape_->TapeForward([this] {
        gate_->open();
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
        const QSignalBlocker block(bar);
        bar->setValue(std::int16_t(i == 0 ? s.ScrollSpeed : s.ScrollInterval));
        HScroll1_Change(i);
    }
    EntryMode = s.EntryMode == 1 ? 1 : 0;
    Check4->setChecked(s.PreviewOpen != 0);
    Check2->setChecked(s.LateNight != 0);
    Frame1_DblClick(EntryMode);
}
