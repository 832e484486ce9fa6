/*
 * Builds the console's widgets in three passes: the two entry frames, the controls to their right,
 * and the ticket preview beyond them. Each widget gets a Qt parent, which owns it, while the
 * members keep plain pointers for the handlers. Styles are collected in look_ instead of being set
 * on the widgets one by one. Signals are tied to handlers by index, so an array slot, its object
 * name and the number its handler receives must stay in step.
 */
#include "console/frmCtl.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QComboBox>

#include "console/ReversedScrollBar.h"
#include "console/StyleSheetBatch.h"
#include "preview/SeirikenPreview.h"

// The console's controls at their places (twips, 15 to the pixel).

namespace {

constexpr int kLayoutTwips = 15;

// Each value is divided separately and the fraction dropped: (30, -60, 1995, 2625) becomes (2, -4,
// 133, 175). Sizes already in pixels must not pass through here, or they shrink to a fifteenth.
QRect twips(int left, int top, int width, int height)
{
    return {left / kLayoutTwips, top / kLayoutTwips, width / kLayoutTwips, height / kLayoutTwips};
}

// The geometry is in pixels, so callers with twips convert first. The parent owns the label. The
// style goes to the batch passed in, as a free function cannot reach the form's look_.
QLabel* makeLabel(QWidget* parent, const QString& text, const QRect& geometry, const QString& style,
                  StyleSheetBatch& look)
{
    auto* l = new QLabel(text, parent);
    l->setGeometry(geometry);
    look.add(l, style);
    return l;
}

const QString kWhite = QStringLiteral("color: white; background: transparent;");
const QString kYellowButton =
    QStringLiteral("QPushButton { background: #FFFF00; color: black; border: 1px solid #808080; }"
                   "QPushButton:pressed { background: #C0C000; }"
                   "QPushButton:disabled { background: #808040; color: #404040; }");

} // namespace

void frmCtl::buildEntryFrames()
{
    // Both frames get the same rectangle, so just one can be in use at a time. Index 0 holds the
    // digit lists and index 1 the keypad. f is captured by value because the loop variable is gone
    // when the signal arrives.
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
              QStringLiteral("color: #FFFFFF; font-weight: bold; background: transparent;"), look_);
    makeLabel(lists, QStringLiteral("系　統"), QRect(20, 42, 40, 14), kWhite, look_);
    makeLabel(lists, QStringLiteral("区間"), QRect(92, 42, 40, 14), kWhite, look_);
    // Made before the lists and under the same parent, so the lists created later are drawn over
    // it. It spans x 71 to 81 and the last route list x 58 to 88, which leaves the box in view
    // only above and below that list.
    auto* box = new QFrame(lists);
    box->setObjectName(QStringLiteral("Picture1"));
    box->setGeometry(twips(1065, 825, 165, 465));
    look_.add(box, QStringLiteral("background: black;"));
    const QString listStyle = QStringLiteral(
        "QListWidget { background: white; color: black; border: 1px solid #808080; font-size: 12px; }"
        "QScrollBar:vertical { width: 8px; }");
    // One digit fills the box, so the one in view is whole. The route lists overlap, each
    // showing only its left part, so their digit stands at the left; the narrow section lists
    // have no room for a scroll bar beside it and scroll with the wheel and the keys only.
    auto makeDigitList = [&](const QRect& geometry, const QString& name, Qt::ScrollBarPolicy bar,
                             Qt::Alignment align) {
        auto* l = new QListWidget(lists);
        l->setObjectName(name);
        l->setGeometry(geometry);
        l->setUniformItemSizes(true);
        // A height of 315 twips is 21 pixels, which leaves rows of 19. A change to the border
        // width in listStyle has to be matched here, or a row no longer fills the view exactly.
        const int itemHeight = geometry.height() - 2;   // inside the 1-pixel border
        // Digits are added in ascending order, so a row's number equals its digit. No row is made
        // current here, and enteredRouteText skips a list without a current item.
        for (int d = 0; d <= 9; ++d) {
            auto* item = new QListWidgetItem(QString::number(d), l);
            item->setTextAlignment(align);
            item->setSizeHint(QSize(0, itemHeight));
        }
        look_.add(l, listStyle);
        l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        l->setVerticalScrollBarPolicy(bar);
        return l;
    };
    // In pixels the lists start at 6, 19, 32, 45 and 58 and are 31 wide. Later siblings lie on
    // top, so the first four show 13 pixels each and the last keeps its full width. Creating them
    // in another order would cover the wrong parts.
    static constexpr int kRouteLefts[5] = {90, 285, 480, 675, 870};
    for (int i = 0; i < 5; ++i) {
        List2[std::size_t(i)] = makeDigitList(twips(kRouteLefts[i], 915, 465, 315), QStringLiteral("List2_%1").arg(i),
                                               Qt::ScrollBarAlwaysOn, Qt::AlignLeft | Qt::AlignVCenter);
        connect(List2[std::size_t(i)], &QListWidget::itemClicked, this, [this, i] { List2_Click(i); });
    }
    // These come to 82, 98 and 114 pixels with a width of 15, so unlike the route lists they stand
    // side by side with one pixel between them.
    static constexpr int kSectionLefts[3] = {1230, 1470, 1710};
    for (int i = 0; i < 3; ++i) {
        List3[std::size_t(i)] = makeDigitList(twips(kSectionLefts[i], 915, 225, 315), QStringLiteral("List3_%1").arg(i),
                                               Qt::ScrollBarAlwaysOff, Qt::AlignCenter);
        connect(List3[std::size_t(i)], &QListWidget::itemClicked, this, [this, i] { List3_Click(i); });
    }

    // Keypad.
    QWidget* keys = Frame1[1];
    // The backing for the entered numbers, made first so that the labels lie over it. They are its
    // siblings, not its children: its style names no selector, and such a style also reaches child
    // widgets, which would give each label a border.
    auto* label9 = new QFrame(keys);
    label9->setObjectName(QStringLiteral("Label9"));
    label9->setGeometry(12, 9, 109, 26);
    look_.add(label9, QStringLiteral("border: 1px solid #C0C0C0; background: black;"));
    const QString orange = QStringLiteral("color: #FF8000; background: transparent; font-size: 16px; font-weight: bold;");
    // Empty at the start. In EntryMode 0 enteredRouteText reads the route from this label, so it
    // must hold nothing but digits for the entry to count.
    Label2[0] = makeLabel(keys, QString(), twips(225, 180, 810, 315), orange, look_);
    Label2[1] = makeLabel(keys, QStringLiteral("-"), QRect(75, 12, 10, 21), orange, look_);
    Label2[2] = makeLabel(keys, QString(), twips(1290, 180, 465, 270), orange, look_);
    for (int i = 0; i < 3; ++i) {
        Label2[std::size_t(i)]->setObjectName(QStringLiteral("Label2_%1").arg(i));
        Label2[std::size_t(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    static constexpr int kTops[4] = {570, 975, 1395, 1815};
    static constexpr int kLefts[3] = {330, 810, 1290};
    // Maps a grid place to a button index, top row first. Indexes 0 to 9 are the digits
    // themselves, while 10 and 11 are the two yellow keys beside the 0. Row 0, column 0 gives
    // index 7, placed at 22, 38 pixels.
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
            // Clicking a key leaves the keyboard focus where it was.
            b->setFocusPolicy(Qt::NoFocus);
            look_.add(b, index < 10
                ? QStringLiteral("QPushButton { background: #C0C0C0; color: black; font-weight: bold; font-size: 13px;"
                                 " border: 1px solid #606060; } QPushButton:pressed { background: #909090; }"
                                 " QPushButton:disabled { background: #808080; color: #B4B4B4; border-color: #505050; }")
                : QStringLiteral("QPushButton { background: #FFFF00; color: black; font-size: 9px;"
                                 " border: 1px solid #606060; } QPushButton:pressed { background: #C0C000; }"
                                 " QPushButton:disabled { background: #808040; color: #404040; border-color: #505050; }"));
            connect(b, &QPushButton::clicked, this, [this, index] { CommandButton1_Click(index); });
            // Stored under the button index, not the grid position, so CommandButton1[7] is the
            // key that reads 7.
            CommandButton1[std::size_t(index)] = b;
        }
    }

    // One reset button for each entry frame, with the same index as its frame. Both lead to
    // Command1_Click, which learns from the index which one was pressed.
    Command1[0] = new QPushButton(QStringLiteral("リセット"), lists);
    Command1[0]->setGeometry(twips(105, 1455, 1845, 315));
    Command1[1] = new QPushButton(QStringLiteral("リセット"), keys);
    Command1[1]->setGeometry(twips(330, 2250, 1380, 315));
    for (int i = 0; i < 2; ++i) {
        Command1[std::size_t(i)]->setObjectName(QStringLiteral("Command1_%1").arg(i));
        connect(Command1[std::size_t(i)], &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
    }
    // The keypad stands in front at first; the lists behind it take no focus or input.
    Frame1[0]->lower();
    Frame1[0]->hide();
}

void frmCtl::buildRightSide()
{
    Check1 = new QPushButton(QStringLiteral("表示消去"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setCheckable(true);
    Check1->setGeometry(twips(2130, 75, 1275, 375));
    Check1->setEnabled(false);
    // clicked follows a press by the user, whereas setChecked from code does not raise it, so code
    // can change the check state without running Check1_Click.
    connect(Check1, &QPushButton::clicked, this, [this] { Check1_Click(); });

    Command2[0] = new YellowButton(QStringLiteral("データ\n戻し"), this);
    Command2[0]->setGeometry(twips(2070, 495, 645, 750));
    Command2[1] = new YellowButton(QStringLiteral("データ\n送り"), this);
    Command2[1]->setGeometry(twips(2730, 495, 690, 750));
    for (int i = 0; i < 2; ++i) {
        Command2[std::size_t(i)]->setObjectName(QStringLiteral("Command2_%1").arg(i));
        // The caption is broken over two lines to fit the narrow button, so the accessible name
        // gives the same words unbroken.
        Command2[std::size_t(i)]->setAccessibleName(i == 0 ? QStringLiteral("データ戻し") : QStringLiteral("データ送り"));
        look_.add(Command2[std::size_t(i)], kYellowButton);
        Command2[std::size_t(i)]->setEnabled(false);
        connect(Command2[std::size_t(i)], &QPushButton::clicked, this, [this, i] { Command2_Click(i); });
    }

    grpM_Tape = new QGroupBox(QStringLiteral("音合使用不可"), this);
    grpM_Tape->setObjectName(QStringLiteral("grpM_Tape"));
    grpM_Tape->setGeometry(twips(2085, 1260, 1290, 1275));
    look_.add(grpM_Tape, QStringLiteral("QGroupBox { color: white; border: 1px solid #808080; margin-top: 6px; font-size: 10px; }"
                                            "QGroupBox::title { subcontrol-origin: margin; left: 4px; }"));
    // Positions are in pixels within the group box. Each button is disabled on its own as well as
    // through the group, and Qt keeps a child that was disabled explicitly in that state when its
    // parent is enabled. To make a button usable, both it and grpM_Tape must be enabled.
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
    // tape_ is tested at the time of the click, so without a tape object the stop and adjust
    // buttons do nothing.
    connect(cmdTapeStop, &QPushButton::clicked, this, [this] { if (tape_) tape_->TapeStopSpeech(); });
    connect(cmdTapeSet, &QPushButton::clicked, this, [this] { if (tape_) tape_->TapeAdjust(this); });
    grpM_Tape->setEnabled(false);

    Frame2 = new QGroupBox(QStringLiteral("バックライト"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(twips(3465, 60, 1695, 720));
    look_.add(Frame2, QStringLiteral("QGroupBox { color: white; border: 1px solid #808080; margin-top: 6px; }"
                                         "QGroupBox::title { subcontrol-origin: margin; left: 4px; }"
                                         "QRadioButton { color: white; font-size: 10px; spacing: 1px; }"));
    static const char16_t* const kModes[3] = {u"OFF", u"ON1", u"ON2"};
    // Radio buttons with the same parent exclude each other, so Frame2 needs no button group. They
    // start at 3, 39 and 75 pixels, and the last ends at 112 inside a box 113 wide.
    for (int i = 0; i < 3; ++i) {
        auto* o = new QRadioButton(QString::fromUtf16(kModes[i]), Frame2);
        o->setObjectName(QStringLiteral("Option4_%1").arg(i));
        o->setGeometry(3 + 36 * i, 20, 37, 20);
        connect(o, &QRadioButton::clicked, this, [this, i] { Option4_Click(i); });
        Option4[std::size_t(i)] = o;
    }
    // Selects OFF without running Option4_Click, since setChecked raises toggled but not clicked.
    Option4[0]->setChecked(true);

    Frame6 = new BlackFrame(this);
    Frame6->setObjectName(QStringLiteral("Frame6"));
    Frame6->setGeometry(twips(3450, 780, 1725, 1410));
    static const char16_t* const kBars[2] = {u"ｽｸﾛｰﾙ速度", u"ｽｸﾛｰﾙ間隔"};
    static constexpr QRect kBarPlace[2] = {QRect(8, 27, 96, 12), QRect(9, 60, 94, 12)};
    static constexpr int kBarMax[2] = {2000, 3000};
    // The first bar stops at 1 and so can never deliver 0, while the second may go down to 0. The
    // same table supplies the starting value and the text of the number label, which keeps the two
    // in agreement.
    static constexpr int kBarMin[2] = {1, 0};
    for (int i = 0; i < 2; ++i) {
        auto* caption = makeLabel(Frame6, QString::fromUtf16(kBars[i]), QRect(8, 12 + 33 * i, 60, 14), kWhite, look_);
        caption->setObjectName(QStringLiteral("Label3_%1").arg(i));
        // The left end is the largest value.
        auto* bar = new ReversedScrollBar(Frame6);
        bar->setObjectName(QStringLiteral("HScroll1_%1").arg(i));
        bar->setRange(kBarMin[i], kBarMax[i]);
        bar->setSingleStep(1);
        // The minimum puts the thumb at the right end, as the bar runs backwards.
        bar->setValue(kBarMin[i]);
        bar->setGeometry(kBarPlace[i]);
        // A click gives the bar the focus: ← and → then move it (and no longer step).
        bar->setFocusPolicy(Qt::StrongFocus);
        HScroll1[std::size_t(i)] = bar;
        Label1[std::size_t(i)] = makeLabel(Frame6, QString::number(kBarMin[i]), QRect(70, 12 + 33 * i, 40, 14),
                                           QStringLiteral("color: #FFFF80; background: transparent;"), look_);
        Label1[std::size_t(i)]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        Label1[std::size_t(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Connected last on purpose. Setting the range 1 to 2000 moves the value from 0 to 1 and
        // raises valueChanged, which would call HScroll1_Change before Label1 has its entry for
        // this bar.
        connect(bar, &QScrollBar::valueChanged, this, [this, i] { HScroll1_Change(i); });
    }
    Check2 = new NavyCheckBox(QStringLiteral("深夜料金"), Frame6);
    Check2->setObjectName(QStringLiteral("Check2"));
    // Only the position is in twips, giving 7, 75. The size follows in pixels.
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
    // toggled also fires when code calls setChecked, so opening or closing the preview from code
    // runs Check4_Click just as a press does.
    connect(Check4, &QPushButton::toggled, this, [this] { Check4_Click(); });

    // The division is written out because only the position is in twips. Through twips() the width
    // of 200 pixels would become 13.
    Label4 = makeLabel(this, QStringLiteral("整理券プレビュー"), QRect(5370 / kLayoutTwips, 135 / kLayoutTwips, 200, 14), kWhite, look_);
    Label4->setObjectName(QStringLiteral("Label4"));
    picSeirikenPrev = new SeirikenPreview(this);
    picSeirikenPrev->setObjectName(QStringLiteral("picSeirikenPrev"));
    // Only moved: no size is set here for the preview.
    picSeirikenPrev->move(5415 / kLayoutTwips, 390 / kLayoutTwips);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(twips(5430, 2160, 3000, 300));
    // Outside the closed console: no Tab stop until the preview opens.
    Combo1->setFocusPolicy(Qt::NoFocus);
}

