/*
 * Builds the options dialog in a fixed pixel layout and ties its inputs to the fields of a shared
 * SettingsStore. Text, check, list and radio edits go straight from the widget into the store,
 * while the store's changed() signal brings outside changes back through refreshFromStore();
 * refreshing_ breaks the loop between the two. Enabling and visibility are worked out from the
 * stored values, not from the widgets. Colours and the fixed date are written by their own click
 * handlers instead of a binding. The pages have to be built before the path note, and the lists
 * filled before the first refresh.
 */
#include "settings/frmOption.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "controls/digit/M_Degit.h"
#include "platform/MessageBox.h"
#include "platform/QeltRes.h"
#include "settings/PathNote.h"
#include "settings/SettingsStore.h"
#include "settings/frmOptionWidgets.h"

namespace {

// Form geometry in pixels (15 twips each).
constexpr int kClientWidth = 638;    // 9570 twips
// The pages end at y = 6 + 333 = 339, which leaves 35 of these 374 pixels for the strip that holds
// the OK button and the path note.
constexpr int kClientHeight = 374;   // 5610 twips
// Six of these stacked from y = 6 end at 6 + 6 × 56 = 342; a seventh would end at 398, below the
// window's 374.
constexpr QSize kPageButton{83, 56}; // 1250 × 833 twips
constexpr QSize kPage{533, 333};     // 8000 × 5000 twips
constexpr int kMargin = 6;

// OLE colours store blue, green and red from the high byte down; with three equal bytes the order
// makes no difference here.
constexpr OleColor kFormGrey = 0xC0C0C0;

// "description NUL pattern NUL ... NUL": every part ends in NUL, plus one more.
QString fileFilter(std::initializer_list<const char16_t*> parts)
{
    // The length of a QString is stored, so the embedded NULs do not end it. Parts A and *.a give
    // A, NUL, *.a, NUL, NUL. The parts have to come in pairs, description first and pattern
    // second.
    QString f;
    for (const char16_t* p : parts) {
        f += QString::fromUtf16(p);
        f += QChar(u'\0');
    }
    f += QChar(u'\0');
    return f;
}

QString soundFilter()
{
    return fileFilter({u"Waveサウンド(*.wav)", u"*.wav", u"MP3サウンド(*.mp3)", u"*.mp3",
                       u"MIDIシーケンス(*.mid)", u"*.mid"});
}

QString panelFilter()
{
    return fileFilter({u"ビットマップ(*.bmp)", u"*.bmp", u"GIF画像(*.gif)", u"*.gif", u"JPEG画像(*.jpg)", u"*.jpg"});
}

QString pluginFilter() { return fileFilter({u"整理券プラグイン(*.4SP)", u"*.4SP"}); }

// indexed("Option3", 7) gives Option3_7, the object name of that element of the control array.
QString indexed(const char* name, int i) { return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i); }

// Handing back the same pointer with its own type lets a widget be created, named and stored in a
// single expression.
template <class W>
W* named(W* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}

QPushButton* ellipsisButton(QWidget* parent, const QString& name)
{
    auto* b = named(new QPushButton(QStringLiteral("..."), parent), name);
    // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter typed in a
    // path field would then press one of them. The other plain buttons of this dialog switch it
    // off for the same reason.
    b->setAutoDefault(false);
    b->setFixedSize(26, 22);
    return b;
}

QLabel* note(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

// The entries read 1 to count, but the store holds the zero-based index, so the entry shown as 1
// is saved as 0. The drop-down shows the whole list up to ten entries: 6 gives 6 rows, while 150
// gives 15 rows and scrolls.
QComboBox* numberList(int count, QWidget* parent, const QString& name)
{
    auto* c = named(new QComboBox(parent), name);
    for (int i = 1; i <= count; ++i)
        c->addItem(QString::number(i));
    c->setMaxVisibleItems(count > 10 ? 15 : count);
    c->setCurrentIndex(0);
    return c;
}

void keepPlaceWhenHidden(QWidget* w)
{
    // A layout normally gives the room of a hidden widget to its neighbours. Retaining the size
    // keeps the rest of the page still when applyEnablingRules() hides or shows the frame.
    QSizePolicy sp = w->sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    w->setSizePolicy(sp);
}

void tighten(QLayout* l, int margin = 4, int spacing = 3)
{
    l->setContentsMargins(margin, margin, margin, margin);
    l->setSpacing(spacing);
}

// The clear button's cross, drawn because no symbol face is at hand.
QIcon crossIcon()
{
    QPixmap pm(10, 10);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 1.6));
    p.setRenderHint(QPainter::Antialiasing);
    p.drawLine(QPointF(1.5, 1.5), QPointF(8.5, 8.5));
    p.drawLine(QPointF(8.5, 1.5), QPointF(1.5, 8.5));
    return QIcon(pm);
}

} // namespace

// The dialog keeps a reference to the store, and the bindings hold pointers into its fields, so
// the store must outlive the dialog.
frmOption::frmOption(SettingsStore& store, QWidget* parent, FixedDate fixedDate)
    : QDialog(parent), store_(store), openFolder_([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("frmOption"));
    setWindowTitle(QStringLiteral("オプション"));
    // With CustomizeWindowHint only the hints named here apply, so the title bar shows its text
    // but carries no system menu or close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, toQColor(kFormGrey));
    pal.setColor(QPalette::Button, toQColor(kFormGrey));
    // Disabled captions must stay readable on the grey.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    setPalette(pal);
    setAutoFillBackground(true);

    static const char16_t* const kPageButtons[6] = {u"運賃データと　放送用データ", u"パネルと整理券番号表示",
                                                    u"デジタル部品と情報用数字", u"停名の設定", u"サウンド",
                                                    u"　　整理券　　　プレビュー"};
    static const char16_t* const kPageTitles[6] = {
        u"運賃データと放送用データ", u"パネルと整理券番号表示", u"デジタル部品と情報用数字", u"停名の設定",
        u"サウンド（鳴らさなくてもいい項目にはファイル名を入れないで下さい）", u"整理券プレビュー"};

    Option1_ = new QButtonGroup(this);
    Option1_->setExclusive(true);
    pages_ = named(new QStackedWidget(this), QStringLiteral("pages"));
    // The left edge is 6 + 83 + 9 = 98, which clears the column of page buttons by 9 pixels. The
    // right edge is 98 + 533 = 631, which leaves 7 of the 638 pixels free.
    pages_->setGeometry(kMargin + kPageButton.width() + 9, kMargin, kPage.width(), kPage.height());
    for (int i = 0; i < 6; ++i) {
        auto* b = named(new WrapButton(QString::fromUtf16(kPageButtons[i]), this), indexed("Option1", i));
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setGeometry(kMargin, kMargin + i * kPageButton.height(), kPageButton.width(), kPageButton.height());
        Option1_->addButton(b, i);
        // The group box is created without a parent; addWidget() below makes the stack its owner.
        // The button id, the Frame1_ index and the stack index are the same i, and the page switch
        // depends on that.
        Frame1_[std::size_t(i)] = named(new QGroupBox(QString::fromUtf16(kPageTitles[i])), indexed("Frame1", i));
        pages_->addWidget(Frame1_[std::size_t(i)]);
    }
    // idClicked comes from clicks and not from setChecked(), so this does not switch pages. It
    // only matches the button to page 0, which the stack shows already because it was added first.
    Option1_->button(0)->setChecked(true);
    connect(Option1_, &QButtonGroup::idClicked, pages_, &QStackedWidget::setCurrentIndex);

    Command4_ = named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("Command4"));
    Command4_->setAutoDefault(false);
    // This puts the button at x = 638 - 6 - 2 - 90 = 540 and y = 374 - 6 - 25 = 343, four pixels
    // below the bottom of the pages.
    Command4_->setGeometry(kClientWidth - kMargin - 2 - 90, kClientHeight - kMargin - 25, 90, 25);
    connect(Command4_, &QPushButton::clicked, this, &frmOption::Command4_Click);

    // Each builder fills the member pointers of its page. buildPathNote() gathers the path fields
    // from those members, so it has to come after the pages that create them.
    buildPage0();
    buildPage1();
    buildPage2();
    buildPage3();
    buildPage4();
    buildPage5();
    buildPathNote();

    // The load: lists filled, the preview digit sized, today as the fixed date.
    AddComboItem();
    // Written before the first refresh, so that refreshFromStore() copies today's date into
    // Label10_. With another FixedDate value the date already in the store stays.
    if (fixedDate == FixedDate::Today)
        setFixedDateToday(store_);

    // Connected after the lists are filled: adding the first entry to an empty combo box selects
    // it and emits currentIndexChanged, which would overwrite the stored Combo2 with 0. The
    // refresh comes later still, because an index can be selected only once its entry exists.
    connectStore();
    // Edits made in the dialog write the fields directly and do not emit changed(), so a refresh
    // runs only when someone calls notifyChanged(). The refresh does not emit it either, so the
    // two cannot call each other endlessly.
    connect(&store_, &SettingsStore::changed, this, &frmOption::refreshFromStore);
    refreshFromStore();
}

frmOption::~frmOption() = default;

// Month and day are padded to two digits, the same form that Command7_Click() builds for a picked
// date. The store holds this text, not a date value.
void frmOption::setFixedDateToday(SettingsStore& store)
{
    store.Label10 = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
}

void frmOption::buildPathNote()
{
    // Below the pages, beside OK: seen on whichever page the path was typed or chosen.
    lblPathNote_ = named(new QLabel(this), QStringLiteral("lblPathNote"));
    // The label spans x = 98 to 98 + 533 - 98 = 533, which stops 7 pixels short of the OK button
    // at 540. It starts at y = 340, and its 32 pixels end at 372, inside the window height of 374.
    lblPathNote_->setGeometry(kMargin + kPageButton.width() + 9, kMargin + kPage.height() + 1, kPage.width() - 98, 32);
    lblPathNote_->setWordWrap(true);
    lblPathNote_->setStyleSheet(QStringLiteral("color: #C00000; font-size: 11px;"));
    lblPathNote_->hide();
    // The fields of several pages go into one list, so a single note covers them together. Of the
    // 17 pointers gathered, the one for sound 2 has no row on the sound page and is skipped by the
    // null check below.
    std::vector<QLineEdit*> edits(Text2_.begin(), Text2_.end());
    edits.insert(edits.end(), txtSelectPanel_.begin(), txtSelectPanel_.end());
    edits.insert(edits.end(), txtSelectSound_.begin(), txtSelectSound_.end());
    edits.push_back(txtSeiriPlgDir_);
    for (QLineEdit* e : edits) {
        if (!e)
            continue;
        pathEdits_.push_back(e);
        // This connection does not look at refreshing_, so paths that arrive from the store
        // through refreshFromStore() are checked just like typed ones.
        connect(e, &QLineEdit::textChanged, this, &frmOption::updatePathNote);
    }
}

// Every change checks the whole list again rather than the edited field alone. Correcting one path
// therefore cannot hide the note while another still holds a character that the file cannot keep.
void frmOption::updatePathNote()
{
    QStringList paths;
    for (const QLineEdit* e : pathEdits_)
        paths << e->text();
    // An empty note means there is nothing to report, and the label is hidden with it. As soon as
    // the last such character is gone, the next textChanged removes the warning.
    const QString note = PathNote::note(paths);
    lblPathNote_->setText(note);
    lblPathNote_->setVisible(!note.isEmpty());
}

void frmOption::buildPage0()
{
    QGroupBox* page = Frame1_[0];
    auto* v = new QVBoxLayout(page);
    tighten(v, 10, 4);
    static const char16_t* const kLabels[2] = {u"運賃データ(*.hy3)のあるフォルダー：",
                                               u"放送用データ(*****Tp.csv)のあるフォルダー："};
    static const char16_t* const kOpen[2] = {u"上記運賃データの場所をエクスプローラで開く",
                                             u"上記放送用データの場所をエクスプローラで開く"};
    for (int i = 0; i < 2; ++i) {
        v->addWidget(new QLabel(QString::fromUtf16(kLabels[i]), page));
        auto* row = new QHBoxLayout;
        Text2_[std::size_t(i)] = named(new QLineEdit(page), indexed("Text2", i));
        row->addWidget(Text2_[std::size_t(i)]);
        QPushButton* choose = ellipsisButton(page, indexed("Command3", i));
        // i is captured by value because the handler runs long after the loop has ended; a
        // reference would dangle. The other indexed buttons of this dialog do the same.
        connect(choose, &QPushButton::clicked, this, [this, i] { Command3_Click(i); });
        row->addWidget(choose);
        v->addLayout(row);
        auto* open = named(new QPushButton(QString::fromUtf16(kOpen[i]), page), indexed("Command10", i));
        open->setAutoDefault(false);
        connect(open, &QPushButton::clicked, this, [this, i] { Command10_Click(i); });
        auto* openRow = new QHBoxLayout;
        openRow->addStretch();
        openRow->addWidget(open);
        v->addLayout(openRow);
        v->addSpacing(14);
    }
    v->addStretch();
}

void frmOption::buildPage1()
{
    QGroupBox* page = Frame1_[1];
    auto* v = new QVBoxLayout(page);
    tighten(v, 3, 3);

    Check1_ = named(new QCheckBox(QStringLiteral("整理券番号自動表示機能を使用"), page), QStringLiteral("Check1"));
    v->addWidget(Check1_);

    // The colour buttons, the numbering list and the zero-padding check share this frame, so
    // applyEnablingRules() can switch them together with one call when Check1 changes.
    Frame3_ = named(new QFrame(page), QStringLiteral("Frame3"));
    Frame3_->setFrameShape(QFrame::StyledPanel);
    auto* f3 = new QVBoxLayout(Frame3_);
    tighten(f3, 5, 3);
    auto* colours = new QHBoxLayout;
    colours->addWidget(new QLabel(QStringLiteral("整理券番号のバックライトカラー(文字色)"), Frame3_));
    colours->addSpacing(6);
    static const char16_t* const kModes[3] = {u"OFF：", u"ON1：", u"ON2："};
    for (int i = 0; i < 3; ++i) {
        colours->addWidget(new QLabel(QString::fromUtf16(kModes[i]), Frame3_));
        Command5_[std::size_t(i)] = named(new ColourButton(Frame3_), indexed("Command5", i));
        // The first argument tells GetBtnColor() which colour array is meant: 5 for Command5, 8
        // for Command8 and 9 for Command9. The second is the index within it.
        connect(Command5_[std::size_t(i)], &QPushButton::clicked, this, [this, i] { GetBtnColor(5, i); });
        colours->addWidget(Command5_[std::size_t(i)]);
        colours->addSpacing(4);
    }
    colours->addStretch();
    f3->addLayout(colours);
    auto* numbering = new QHBoxLayout;
    numbering->addWidget(new QLabel(QStringLiteral("整理券番号表示設定"), Frame3_));
    Combo2_ = named(new QComboBox(Frame3_), QStringLiteral("Combo2"));
    Combo2_->setMinimumWidth(170);
    numbering->addWidget(Combo2_);
    numbering->addSpacing(10);
    Check2_ = named(new QCheckBox(QStringLiteral("数字が1桁の番号は頭に0を付け足す"), Frame3_), QStringLiteral("Check2"));
    numbering->addWidget(Check2_);
    numbering->addStretch();
    f3->addLayout(numbering);
    f3->addWidget(note(QStringLiteral("※ユーザーパネルに直接番号をデザインしている場合には上記チェックをOFFにしてください。"),
                       Frame3_));
    v->addWidget(Frame3_);

    auto* frame4 = named(new QGroupBox(QStringLiteral("本体パネル"), page), QStringLiteral("Frame4"));
    auto* f4 = new QVBoxLayout(frame4);
    tighten(f4, 3, 3);
    auto* choice = new QHBoxLayout;
    // This pair needs a group of its own. The three pairs below choose the source of each
    // backlight image independently and get their own groups, so a click in one pair leaves the
    // others as they are.
    auto* whole = new QButtonGroup(this);
    Option3_[0] = named(new QRadioButton(QStringLiteral("内蔵しているパネルを自動で割り当てる"), frame4), indexed("Option3", 0));
    Option3_[1] = named(new QRadioButton(QStringLiteral("個別に設定する"), frame4), indexed("Option3", 1));
    whole->addButton(Option3_[0]);
    whole->addButton(Option3_[1]);
    choice->addWidget(Option3_[0]);
    choice->addSpacing(16);
    choice->addWidget(Option3_[1]);
    choice->addStretch();
    f4->addLayout(choice);

    // Per backlight mode: the frame title, the built-in and the user option.
    static const char16_t* const kModeTitles[3] = {u"バックライトOFF時の画像：", u"ON1の画像：", u"ON2の画像："};
    // The Option3 numbers do not follow the order on screen: OFF uses 7 and 6, ON1 uses 3 and 2,
    // ON2 uses 4 and 5. Each column must stay a pair that SettingsStore::setOption3() treats as
    // partners, or a click would clear a flag belonging to another mode.
    static constexpr int kBuiltIn[3] = {7, 3, 4};
    static constexpr int kUser[3] = {6, 2, 5};
    auto* modes = new QHBoxLayout;
    modes->setSpacing(2);
    for (int i = 0; i < 3; ++i) {
        auto* f = named(new QGroupBox(QString::fromUtf16(kModeTitles[i]), frame4), indexed("Frame6", i));
        Frame6_[std::size_t(i)] = f;
        // applyEnablingRules() hides these frames while the built-in panels are assigned
        // automatically. Holding their place keeps the yellow note below from jumping up.
        keepPlaceWhenHidden(f);
        auto* g = new QGridLayout(f);
        tighten(g, 2, 2);
        auto* group = new QButtonGroup(this);
        // For i = 1 this gives built-in 3 and user 2, so the left button is named Option3_3 and
        // the right one Option3_2. The path field and its chooser keep the plain index 1.
        const int b = kBuiltIn[i];
        const int u = kUser[i];
        Option3_[std::size_t(b)] = named(new QRadioButton(QStringLiteral("内蔵"), f), indexed("Option3", b));
        Option3_[std::size_t(u)] = named(new QRadioButton(QStringLiteral("ユーザーパネル"), f), indexed("Option3", u));
        group->addButton(Option3_[std::size_t(b)]);
        group->addButton(Option3_[std::size_t(u)]);
        g->addWidget(Option3_[std::size_t(b)], 0, 0);
        g->addWidget(Option3_[std::size_t(u)], 0, 1, 1, 2);
        txtSelectPanel_[std::size_t(i)] = named(new QLineEdit(f), indexed("txtSelectPanel", i));
        g->addWidget(txtSelectPanel_[std::size_t(i)], 1, 0, 1, 2);
        QPushButton* choose = ellipsisButton(f, indexed("Command6", i));
        connect(choose, &QPushButton::clicked, this, [this, i] { Command6_Click(i); });
        g->addWidget(choose, 1, 2);
        modes->addWidget(f);
    }
    f4->addLayout(modes);
    v->addWidget(frame4);

    auto* strip = named(note(QStringLiteral("※ユーザーパネルには、現在の機種に対応の画像をご使用ください。大きいパネルの場合、"
                                            "はみ出た部分（右・下）が切り取られます。逆に小さいパネルの場合は左上から表示され、"
                                            "余白部分はグレーになりますのでご注意ください。"),
                                page),
                           QStringLiteral("lblPanelNote"));
    QPalette yellow = strip->palette();
    yellow.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0x80));
    strip->setPalette(yellow);
    // A label does not paint its own background by default; without this the yellow set in the
    // palette would not show.
    strip->setAutoFillBackground(true);
    strip->setMargin(3);
    v->addWidget(strip);
    v->addStretch();
}

void frmOption::buildPage2()
{
    QGroupBox* page = Frame1_[2];
    auto* v = new QVBoxLayout(page);
    tighten(v, 6, 4);

    auto* frame50 = named(new QGroupBox(QStringLiteral("デジタル部品の背景色と文字色（時計つきの場合はこの部分も同色となります）"), page),
                          QStringLiteral("Frame5_0"));
    auto* h = new QHBoxLayout(frame50);
    tighten(h, 6, 4);
    static const char16_t* const kColours[3] = {u"背景色：", u"未発光時の文字色：", u"発光時の文字色："};
    for (int i = 0; i < 3; ++i) {
        h->addWidget(new QLabel(QString::fromUtf16(kColours[i]), frame50));
        Command8_[std::size_t(i)] = named(new ColourButton(frame50), indexed("Command8", i));
        // Kind 8 is the case in which GetBtnColor() also repaints the preview digit built below,
        // so a new colour is visible at once.
        connect(Command8_[std::size_t(i)], &QPushButton::clicked, this, [this, i] { GetBtnColor(8, i); });
        h->addWidget(Command8_[std::size_t(i)]);
        h->addSpacing(6);
    }
    h->addStretch();
    auto* previewBox = new QVBoxLayout;
    previewBox->setSpacing(1);
    previewBox->addWidget(new QLabel(QStringLiteral("プレビュー"), frame50), 0, Qt::AlignHCenter);
    M_Degit1_ = named(new M_Degit(frame50), QStringLiteral("M_Degit1"));
    M_Degit1_->setDegitSize(0);
    M_Degit1_->setUserSet(false);
    M_Degit1_->setValue(QVariant(123));
    previewBox->addWidget(M_Degit1_, 0, Qt::AlignHCenter);
    h->addLayout(previewBox);
    v->addWidget(frame50);

    auto* frame51 = named(new QGroupBox(QStringLiteral("情報用数字の設定"), page), QStringLiteral("Frame5_1"));
    auto* g = new QVBoxLayout(frame51);
    tighten(g, 6, 3);
    // The captions carry runs of full-width spaces where the drop-down lists are to sit. The
    // spaces are part of the layout: shortening them leaves less room for the embedded list.
    const QString gap6 = QString(6, QChar(0x3000));
    const QString captions[4] = {
        QStringLiteral("停留所の順番（区間・個数）を、") + gap6 + QStringLiteral("  コマ目に表示する。"),
        QStringLiteral("整理券番号を、  ") + gap6 + QStringLiteral("コマ目に表示する。"),
        QStringLiteral("系統番号を、  ") + gap6 + QStringLiteral("コマ目に表示する。"),
        QStringLiteral("データの") + QString(3, QChar(0x3000)) + QStringLiteral("  ") + QString(5, QChar(0x3000)) +
            QStringLiteral("列目の値を、  ") + gap6 + QStringLiteral("コマ目に表示する。"),
    };
    for (int i = 0; i < 4; ++i) {
        auto* box = named(new GapCheckBox(captions[i], frame51), indexed("Check3", i));
        Check3_[std::size_t(i)] = box;
        Combo4_[std::size_t(i)] = numberList(6, box, indexed("Combo4", i));
        // The last caption holds two lists. Combo4_3 picks one of six positions as on the other
        // rows, but stands second in the sentence and so gets gap 1; Combo4_4 picks one of 150
        // data columns and gets gap 0.
        box->embed(Combo4_[std::size_t(i)], i == 3 ? 1 : 0);
        if (i == 3) {
            Combo4_[4] = numberList(150, box, indexed("Combo4", 4));
            box->embed(Combo4_[4], 0);
        }
        g->addWidget(box);
        // The extra check box gets index 4 although it belongs to row 0, while the extra list with
        // index 4 belongs to row 3. Check3_[4] and Combo4_[4] are therefore not partners, and
        // applyEnablingRules() ties each to its own row.
        if (i == 0) {
            Check3_[4] = named(new QCheckBox(QStringLiteral("0から数える"), frame51), indexed("Check3", 4));
            auto* indent = new QHBoxLayout;
            indent->addSpacing(22);
            indent->addWidget(Check3_[4]);
            indent->addStretch();
            g->addLayout(indent);
        }
    }
    v->addWidget(frame51);
    v->addWidget(note(QStringLiteral("デジタル数字の桁ずらし、ゼロ埋めの設定は各部品をダブルクリックして設定してください。"
                                     "また、これら情報用数字は運賃の表示よりも優先されます。"),
                      page));
    v->addStretch();
}

void frmOption::buildPage3()
{
    QGroupBox* page = Frame1_[3];
    auto* g = new QGridLayout(page);
    tighten(g, 12, 8);
    static const char16_t* const kColours[2] = {u"背景色：", u"文字色："};
    for (int i = 0; i < 2; ++i) {
        g->addWidget(new QLabel(QString::fromUtf16(kColours[i]), page), i, 0);
        Command9_[std::size_t(i)] = named(new ColourButton(page), indexed("Command9", i));
        connect(Command9_[std::size_t(i)], &QPushButton::clicked, this, [this, i] { GetBtnColor(9, i); });
        g->addWidget(Command9_[std::size_t(i)], i, 1, Qt::AlignLeft);
    }
    g->addWidget(new QLabel(QStringLiteral("フォントオプション："), page), 2, 0);
    Combo3_ = named(new QComboBox(page), QStringLiteral("Combo3"));
    // The position of an entry is the value stored in Combo3 and passed to setFontMode(), so
    // reordering the entries would change the meaning of saved settings.
    for (const char16_t* t : {u"ゴシック体", u"明朝体", u"漢字はゴシック、それ以外は明朝", u"漢字は明朝、それ以外はゴシック",
                              u"英数字はゴシック、それ以外は明朝"})
        Combo3_->addItem(QString::fromUtf16(t));
    // The first addItem() has selected entry 0. Going back to -1 shows no choice, which matches
    // the store's initial Combo3 of -1.
    Combo3_->setCurrentIndex(-1);
    g->addWidget(Combo3_, 2, 1, Qt::AlignLeft);
    Check4_ = named(new QCheckBox(QStringLiteral("太字（表示の不具合はサポート対象外）"), page), QStringLiteral("Check4"));
    g->addWidget(Check4_, 3, 0, 1, 2);
    g->setColumnStretch(2, 1);
    g->setRowStretch(4, 1);
}

void frmOption::buildPage4()
{
    QGroupBox* page = Frame1_[4];
    auto* v = new QVBoxLayout(page);
    tighten(v, 5, 2);

    // Adds a path field at col and its chooser at col + 1, and files the field under its
    // txtSelectSound index. The page calls it for 0, 1 and 3 to 10; index 2 has no row, so its
    // pointer has to be tested before use.
    const auto soundRow = [this](QWidget* parent, QGridLayout* grid, int row, int col, int i) {
        // Slightly flatter rows: this page holds eleven of them.
        txtSelectSound_[std::size_t(i)] = named(new QLineEdit(parent), indexed("txtSelectSound", i));
        txtSelectSound_[std::size_t(i)]->setFixedHeight(20);
        grid->addWidget(txtSelectSound_[std::size_t(i)], row, col);
        QPushButton* choose = ellipsisButton(parent, indexed("cmdSelectSound", i));
        choose->setFixedHeight(20);
        connect(choose, &QPushButton::clicked, this, [this, i] { cmdSelectSound_Click(i); });
        grid->addWidget(choose, row, col + 1);
    };

    // The two sounds of route setting and reset, with the switch between the frames beside them.
    auto* top = new QGridLayout;
    top->setSpacing(2);
    top->addWidget(new QLabel(QStringLiteral("系統設定時のサウンド："), page), 0, 0);
    soundRow(page, top, 0, 1, 0);
    top->addWidget(new QLabel(QStringLiteral("リセット時のサウンド："), page), 1, 0);
    soundRow(page, top, 1, 1, 1);
    Option5_ = new QButtonGroup(this);
    // The ids run against the order on screen: the upper button is 1 and the lower one is 0. They
    // match the numbering of the two frames below, which the idClicked handler relies on.
    auto* stepping = named(new WrapButton(QStringLiteral("送り・戻し時のサウンド..."), page), indexed("Option5", 1));
    auto* before = named(new WrapButton(QStringLiteral("放送前のサウンド..."), page), indexed("Option5", 0));
    for (WrapButton* b : {stepping, before}) {
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setFixedSize(150, 22);
    }
    Option5_->addButton(before, 0);
    Option5_->addButton(stepping, 1);
    top->addWidget(stepping, 0, 3);
    top->addWidget(before, 1, 3);
    top->setColumnMinimumWidth(2, 6);
    v->addLayout(top);

    Frame2_ = named(new QStackedWidget(page), QStringLiteral("Frame2"));
    v->addWidget(Frame2_);

    // Frame2(0): the sound before an announcement.
    auto* f0 = named(new QGroupBox(QStringLiteral("放送前のサウンド：※音声合成放送機能が有効でない場合は以下の設定は意味を持ちません。")),
                     indexed("Frame2", 0));
    // Frame2(1): the sound of stepping.
    auto* f1 = named(new QGroupBox(QStringLiteral("送り・戻し時のサウンド")), indexed("Frame2", 1));
    Frame2_->addWidget(f0);
    Frame2_->addWidget(f1);

    // The two frames differ only in these values, so one loop can build both. play points at the
    // member array to fill, which is how the loop's radio buttons end up in Option6_ or Option7_.
    struct SoundFrame {
        QGroupBox* frame;
        const char* playFrame;
        const char16_t* syncCaption;
        const char16_t* asyncCaption;
        std::array<QRadioButton*, 2>* play;
        int alwaysOption;  // Option2 index of "always the one sound"
        int oneSound;      // txtSelectSound of that sound
        const char16_t* chosenCaption;
        int firstOfThree;  // txtSelectSound of value / flag 1
    };
    // Stepping takes Option2 0 and 1 with sounds 7 and 8 to 10; the announcement frame takes
    // Option2 2 and 3 with sounds 3 and 4 to 6. The ranges do not overlap, and an overlap would
    // make two fields write the same store entry.
    const SoundFrame frames[2] = {
        {f1, "Frame8", u"同期再生(サウンドが完全に再生された後で運賃切り替え)", u"非同期再生(サウンドを再生しながら運賃切り替え)",
         &Option6_, 0, 7,
         u"運賃データ(*.hy3)の特定の列のデータから判断して、以下の指定したサウンドを鳴らす（指定した列のデータの内容が1～3以外の場合はサウンドは鳴りません）",
         8},
        {f0, "Frame9", u"同期再生(サウンドが完全に再生された後で放送開始)", u"非同期再生(サウンドを再生しながら放送開始)",
         &Option7_, 2, 3,
         u"放送データ(*.Tp.csv)内のフラグから判断して、以下の指定したサウンドを鳴らす（フラグの内容が1～3以外の場合はサウンドは鳴りません）",
         4},
    };
    for (const SoundFrame& sf : frames) {
        auto* fv = new QVBoxLayout(sf.frame);
        tighten(fv, 5, 2);
        auto* play = named(new QGroupBox(QStringLiteral("再生方法"), sf.frame), QString::fromLatin1(sf.playFrame));
        auto* pv = new QVBoxLayout(play);
        tighten(pv, 4, 1);
        auto* playGroup = new QButtonGroup(this);
        // The array's address tells the frames apart, so the object names agree with the member
        // that is being filled.
        const char* playName = sf.play == &Option6_ ? "Option6" : "Option7";
        (*sf.play)[0] = named(new QRadioButton(QString::fromUtf16(sf.syncCaption), play), indexed(playName, 0));
        (*sf.play)[1] = named(new QRadioButton(QString::fromUtf16(sf.asyncCaption), play), indexed(playName, 1));
        for (QRadioButton* r : *sf.play) {
            playGroup->addButton(r);
            pv->addWidget(r);
        }
        fv->addWidget(play);

        // The playing mode and the choice of sound are separate questions within one frame, so
        // each has its own exclusive group.
        auto* choiceGroup = new QButtonGroup(this);
        auto* always = new QHBoxLayout;
        Option2_[std::size_t(sf.alwaysOption)] =
            named(new QRadioButton(QStringLiteral("常に右記のサウンドを鳴らす"), sf.frame), indexed("Option2", sf.alwaysOption));
        always->addWidget(Option2_[std::size_t(sf.alwaysOption)]);
        auto* alwaysGrid = new QGridLayout;
        alwaysGrid->setSpacing(2);
        soundRow(sf.frame, alwaysGrid, 0, 0, sf.oneSound);
        always->addLayout(alwaysGrid, 1);
        fv->addLayout(always);
        auto* chosen = named(new WrapRadioButton(QString::fromUtf16(sf.chosenCaption), sf.frame),
                             indexed("Option2", sf.alwaysOption + 1));
        // The second button takes the next index, so the pair is 0 and 1 or 2 and 3. That is the
        // pairing setOption2() makes with index ^ 1.
        Option2_[std::size_t(sf.alwaysOption + 1)] = chosen;
        fv->addWidget(chosen);
        choiceGroup->addButton(Option2_[std::size_t(sf.alwaysOption)]);
        choiceGroup->addButton(chosen);

        auto* three = new QHBoxLayout;
        three->addSpacing(18);
        // An alwaysOption of 0 marks the stepping frame. It reads its case from a column of the
        // fare data and needs the column list; the announcement frame judges by a flag and has no
        // column to choose, so Combo1_ is created once.
        if (sf.alwaysOption == 0) {
            // "運賃データの" / Combo1 "列目" / "のデータが、" around the column list.
            auto* column = new QVBoxLayout;
            column->setSpacing(1);
            column->addWidget(new QLabel(QStringLiteral("運賃データの"), sf.frame));
            auto* mid = new QHBoxLayout;
            Combo1_ = numberList(150, sf.frame, QStringLiteral("Combo1"));
            Combo1_->setFixedWidth(56);
            mid->addWidget(Combo1_);
            mid->addWidget(new QLabel(QStringLiteral("列目"), sf.frame));
            column->addLayout(mid);
            column->addWidget(new QLabel(QStringLiteral("のデータが、"), sf.frame));
            column->addStretch();
            three->addLayout(column);
            three->addSpacing(8);
        }
        auto* grid = new QGridLayout;
        grid->setSpacing(2);
        static const char16_t* const kCases[3] = {u"「1」の場合", u"「2」の場合", u"「3」の場合"};
        for (int k = 0; k < 3; ++k) {
            grid->addWidget(new QLabel(QString::fromUtf16(kCases[k]), sf.frame), k, 0);
            // Row k stands for the value k + 1. In the stepping frame value 2 is k = 1 and uses
            // sound 8 + 1 = 9; in the announcement frame it uses sound 4 + 1 = 5.
            soundRow(sf.frame, grid, k, 1, sf.firstOfThree + k);
        }
        three->addLayout(grid, 1);
        fv->addLayout(three);
        fv->addStretch();
    }

    // The stack shows f0 at first because it was added first, and setChecked() emits no idClicked.
    // Button and frame therefore both have to be set by hand to start on the stepping sounds.
    stepping->setChecked(true);
    Frame2_->setCurrentWidget(f1);
    // This choice only switches the view. It is not bound to the store, so it is not a setting.
    connect(Option5_, &QButtonGroup::idClicked, this,
            [this, f0, f1](int id) { Frame2_->setCurrentWidget(id == 0 ? f0 : f1); });

    v->addWidget(note(QStringLiteral("「放送前のサウンド」再生時は、停名のスクロールが停止することがありますので、あらかじめご了承ください。"),
                      page));
}

void frmOption::buildPage5()
{
    QGroupBox* page = Frame1_[5];
    auto* v = new QVBoxLayout(page);
    tighten(v, 5, 3);
    chkUseSeiriPrev_ = named(new QCheckBox(QStringLiteral("整理券プレビュー機能を使用する"), page), QStringLiteral("chkUseSeiriPrev"));
    v->addWidget(chkUseSeiriPrev_);

    Frame10_ = named(new QGroupBox(QStringLiteral("整理券プラグイン設定"), page), QStringLiteral("Frame10"));
    // Both frames of this page are hidden while the preview is off. Keeping their place leaves the
    // check box above them where it is.
    keepPlaceWhenHidden(Frame10_);
    auto* pg = new QGridLayout(Frame10_);
    tighten(pg, 5, 2);
    auto* pathRow = new QHBoxLayout;
    txtSeiriPlgDir_ = named(new QLineEdit(Frame10_), QStringLiteral("txtSeiriPlgDir"));
    pathRow->addWidget(txtSeiriPlgDir_);
    QPushButton* choose = ellipsisButton(Frame10_, QStringLiteral("Command1"));
    connect(choose, &QPushButton::clicked, this, &frmOption::Command1_Click);
    pathRow->addWidget(choose);
    auto* clear = named(new QPushButton(Frame10_), QStringLiteral("Command11"));
    clear->setIcon(crossIcon());
    clear->setAccessibleName(QStringLiteral("r"));
    clear->setToolTip(QStringLiteral("r"));
    clear->setAutoDefault(false);
    clear->setFixedSize(22, 22);
    connect(clear, &QPushButton::clicked, this, &frmOption::Command11_Click);
    pathRow->addWidget(clear);
    pg->addLayout(pathRow, 0, 0, 1, 2);
    pg->addWidget(new QLabel(QStringLiteral("上記プラグインのプロパティ："), Frame10_), 1, 0);
    pg->addWidget(new QLabel(QStringLiteral("上記プラグインの特記事項："), Frame10_), 1, 1);
    List1_ = named(new QListWidget(Frame10_), QStringLiteral("List1"));
    List1_->setFixedHeight(78);
    pg->addWidget(List1_, 2, 0);
    txtPlginComment_ = named(new QPlainTextEdit(Frame10_), QStringLiteral("txtPlginComment"));
    txtPlginComment_->setReadOnly(true);
    txtPlginComment_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtPlginComment_->setFixedHeight(78);
    QPalette grey = txtPlginComment_->palette();
    grey.setColor(QPalette::Base, toQColor(kFormGrey));
    txtPlginComment_->setPalette(grey);
    pg->addWidget(txtPlginComment_, 2, 1);
    v->addWidget(Frame10_);

    Frame7_ = named(new QGroupBox(QStringLiteral("日付の設定（整理券プラグインが日付の印字をサポートしているときに有効）"), page),
                    QStringLiteral("Frame7"));
    keepPlaceWhenHidden(Frame7_);
    auto* dv = new QVBoxLayout(Frame7_);
    tighten(dv, 5, 1);
    // The three date modes form one group, matching setOption4(), which clears the whole group
    // before it sets one flag.
    auto* dates = new QButtonGroup(this);
    Option4_[0] = named(new QRadioButton(QStringLiteral("システムの日付を使用（整理券印字と同時に日付を更新、デフォルト）"), Frame7_),
                        indexed("Option4", 0));
    Option4_[1] = named(new QRadioButton(QStringLiteral("システムの日付を使用（系統設定した時点の日付を保持）"), Frame7_),
                        indexed("Option4", 1));
    Option4_[2] = named(new QRadioButton(QStringLiteral("右記の日付に固定"), Frame7_), indexed("Option4", 2));
    for (QRadioButton* r : Option4_)
        dates->addButton(r);
    dv->addWidget(Option4_[0]);
    dv->addWidget(Option4_[1]);
    auto* explain = note(QStringLiteral("系統設定した際の日付が保持され、日付が途中で変わっても次回系統設定するまで整理券の日付変更を行いません。"),
                         Frame7_);
    explain->setContentsMargins(20, 0, 0, 0);
    dv->addWidget(explain);
    auto* fixed = new QHBoxLayout;
    fixed->addWidget(Option4_[2]);
    // A label rather than an input field: the date changes through the picker or a refresh, so
    // free text never reaches the stored Label10 from here.
    Label10_ = named(new QLabel(Frame7_), QStringLiteral("Label10"));
    Label10_->setFrameShape(QFrame::Panel);
    Label10_->setFrameShadow(QFrame::Sunken);
    Label10_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label10_->setFixedWidth(90);
    Label10_->setMargin(2);
    fixed->addWidget(Label10_);
    auto* pick = named(new QPushButton(QStringLiteral("日付選択..."), Frame7_), QStringLiteral("Command7"));
    pick->setAutoDefault(false);
    connect(pick, &QPushButton::clicked, this, &frmOption::Command7_Click);
    fixed->addWidget(pick);
    fixed->addStretch();
    dv->addLayout(fixed);
    v->addWidget(Frame7_);
    v->addStretch();
}

// The position of an entry is the number stored in Combo2 and handed on to the panel, so the order
// is part of the saved data and new entries belong at the end. From entry 2 on the entries come in
// pairs, the even one counting 1 to 5 after its text and the odd one 2 to 6.
void frmOption::AddComboItem()
{
    for (const char16_t* t :
         {u"1,2,3... 6 （既定の表示）", u"0,1,2... 5", u"「なし」、1,2... 5", u"「なし」、2,3... 6", u"「無券」、1,2... 5",
          u"「無券」、2,3... 6", u"「券なし」、1,2... 5", u"「券なし」、2,3... 6", u"「券無し」、1,2... 5",
          u"「券無し」、2,3... 6", u"(無地)、1,2... 5", u"(無地)、2,3... 6"})
        Combo2_->addItem(QString::fromUtf16(t));
    Combo2_->setCurrentIndex(0);
}

// Every widget writes its value into the store the moment it changes.
void frmOption::connectStore()
{
    // The handlers keep plain pointers to the fields of this store. Colour buttons and the date
    // are absent below because GetBtnColor() and Command7_Click() write those fields themselves.
    SettingsStore& s = store_;
    const auto bindText = [this](QLineEdit* e, QString* field) {
        connect(e, &QLineEdit::textChanged, this, [this, field](const QString& t) {
            if (!refreshing_)
                *field = t;
        });
    };
    // The field becomes 1 or 0, and the enabling rules run after the write because they read the
    // store. Text fields and lists do without that call, since no rule depends on them.
    const auto bindCheck = [this](QCheckBox* c, std::int16_t* field) {
        connect(c, &QCheckBox::toggled, this, [this, field](bool on) {
            if (refreshing_)
                return;
            *field = on ? 1 : 0;
            applyEnablingRules();
        });
    };
    // The index is stored as it is, so a list without a selection stores -1.
    const auto bindList = [this](QComboBox* c, std::int16_t* field) {
        connect(c, &QComboBox::currentIndexChanged, this, [this, field](int i) {
            if (!refreshing_)
                *field = std::int16_t(i);
        });
    };
    using Select = void (*)(SettingsStore&, int);
    // Selecting a radio button emits toggled twice, once for the button that goes off and once for
    // the one that goes on. Only the second is handled, because the store's setter clears the
    // partner itself. Clicking Option3_1 runs setOption3(1), which sets flag 1 and clears flag 0,
    // and the rules then show the three panel frames.
    const auto bindOption = [this](QRadioButton* r, int index, Select select) {
        connect(r, &QRadioButton::toggled, this, [this, index, select](bool on) {
            if (refreshing_ || !on)
                return;
            select(store_, index);
            applyEnablingRules();
        });
    };
    // Lambdas without a capture convert to the plain function pointer Select, so one binder can
    // serve the five groups with their different setters.
    const Select option3 = [](SettingsStore& st, int i) { st.setOption3(i); };
    const Select option2 = [](SettingsStore& st, int i) { st.setOption2(i); };
    const Select option6 = [](SettingsStore& st, int i) { st.setOption6(i); };
    const Select option7 = [](SettingsStore& st, int i) { st.setOption7(i); };
    const Select option4 = [](SettingsStore& st, int i) { st.setOption4(i); };

    for (std::size_t i = 0; i < 2; ++i)
        bindText(Text2_[i], &s.Text2[i]);
    bindCheck(Check1_, &s.Check1);
    bindList(Combo2_, &s.Combo2);
    bindCheck(Check2_, &s.Check2);
    for (int i = 0; i < 8; ++i)
        bindOption(Option3_[std::size_t(i)], i, option3);
    for (std::size_t i = 0; i < 3; ++i)
        bindText(txtSelectPanel_[i], &s.txtSelectPanel[i]);
    for (std::size_t i = 0; i < 5; ++i) {
        bindCheck(Check3_[i], &s.Check3[i]);
        bindList(Combo4_[i], &s.Combo4[i]);
    }
    bindList(Combo3_, &s.Combo3);
    bindCheck(Check4_, &s.Check4);
    // Sound 2 has a place in the store but no field on the page.
    for (std::size_t i = 0; i < 11; ++i)
        if (txtSelectSound_[i])
            bindText(txtSelectSound_[i], &s.txtSelectSound[i]);
    for (int i = 0; i < 4; ++i)
        bindOption(Option2_[std::size_t(i)], i, option2);
    for (int i = 0; i < 2; ++i) {
        bindOption(Option6_[std::size_t(i)], i, option6);
        bindOption(Option7_[std::size_t(i)], i, option7);
    }
    bindList(Combo1_, &s.Combo1);
    bindCheck(chkUseSeiriPrev_, &s.chkUseSeiriPrev);
    bindText(txtSeiriPlgDir_, &s.txtSeiriPlgDir);
    for (int i = 0; i < 3; ++i)
        bindOption(Option4_[std::size_t(i)], i, option4);
}

void frmOption::refreshFromStore()
{
    const SettingsStore& s = store_;
    // While this is set, the bound handlers return without writing. Otherwise filling a widget
    // could change the store in the middle of the copy, for example by replacing an index that the
    // list cannot show with -1.
    refreshing_ = true;
    // Setting the text again would move the cursor and drop the undo history even when nothing has
    // changed, so a field with the same text is left alone.
    const auto setText = [](QLineEdit* e, const QString& t) {
        if (e->text() != t)
            e->setText(t);
    };
    const auto setCheck = [](QCheckBox* c, std::int16_t v) { c->setChecked(v != 0); };
    // An index without an entry shows an empty selection. With 12 entries in Combo2, a stored 12
    // is displayed as -1, yet the store still holds 12 until the user picks something.
    const auto setList = [](QComboBox* c, std::int16_t v) { c->setCurrentIndex(v >= 0 && v < c->count() ? v : -1); };
    // Only the selected button is set, and its exclusive group switches the other off. Qt ignores
    // an attempt to uncheck the checked button of such a group, so passing false on would do
    // nothing. If no flag of a group is set, the widgets keep their earlier choice.
    const auto setOption = [](QRadioButton* r, bool on) {
        if (on)
            r->setChecked(true);
    };

    for (std::size_t i = 0; i < 2; ++i)
        setText(Text2_[i], s.Text2[i]);
    setCheck(Check1_, s.Check1);
    for (std::size_t i = 0; i < 3; ++i)
        Command5_[i]->setColour(s.Command5[i]);
    setList(Combo2_, s.Combo2);
    setCheck(Check2_, s.Check2);
    for (std::size_t i = 0; i < 8; ++i)
        setOption(Option3_[i], s.Option3[i]);
    for (std::size_t i = 0; i < 3; ++i)
        setText(txtSelectPanel_[i], s.txtSelectPanel[i]);
    for (std::size_t i = 0; i < 3; ++i)
        Command8_[i]->setColour(s.Command8[i]);
    for (std::size_t i = 0; i < 5; ++i) {
        setCheck(Check3_[i], s.Check3[i]);
        setList(Combo4_[i], s.Combo4[i]);
    }
    for (std::size_t i = 0; i < 2; ++i)
        Command9_[i]->setColour(s.Command9[i]);
    setList(Combo3_, s.Combo3);
    setCheck(Check4_, s.Check4);
    for (std::size_t i = 0; i < 11; ++i)
        if (txtSelectSound_[i])
            setText(txtSelectSound_[i], s.txtSelectSound[i]);
    for (std::size_t i = 0; i < 4; ++i)
        setOption(Option2_[i], s.Option2[i]);
    for (std::size_t i = 0; i < 2; ++i) {
        setOption(Option6_[i], s.Option6[i]);
        setOption(Option7_[i], s.Option7[i]);
    }
    setList(Combo1_, s.Combo1);
    setCheck(chkUseSeiriPrev_, s.chkUseSeiriPrev);
    setText(txtSeiriPlgDir_, s.txtSeiriPlgDir);
    for (std::size_t i = 0; i < 3; ++i)
        setOption(Option4_[i], s.Option4[i]);
    Label10_->setText(s.Label10);
    // Cleared before the two calls below, which only read the store and adjust widgets that have
    // no bound handler for what they change.
    refreshing_ = false;

    updatePreviewDigit();
    // The toggled handlers returned early during the copy and did not reach their own call, so the
    // rules have to be applied here once for the new values.
    applyEnablingRules();
}

// Works from the store alone, so a handler must write its field before calling this. Running it
// again with the same values changes nothing, which lets every check and radio handler call it
// without asking what was changed.
void frmOption::applyEnablingRules()
{
    const SettingsStore& s = store_;
    Frame3_->setEnabled(s.Check1 != 0);

    // Flags 0 and 1 are partners, so the absence of 0 means that the panels are chosen
    // individually. The three frames then appear together.
    const bool individual = !s.Option3[0];
    for (QGroupBox* f : Frame6_) {
        f->setVisible(individual);
        f->setEnabled(individual);
    }

    Combo4_[0]->setEnabled(s.Check3[0] != 0);
    // Counting from 0 is a detail of row 0, so this box follows Check3[0] and not a list with its
    // own index. Combo4_[4] below follows row 3 in the same way.
    Check3_[4]->setEnabled(s.Check3[0] != 0);
    Combo4_[1]->setEnabled(s.Check3[1] != 0);
    Combo4_[2]->setEnabled(s.Check3[2] != 0);
    Combo4_[3]->setEnabled(s.Check3[3] != 0);
    Combo4_[4]->setEnabled(s.Check3[3] != 0);

    const bool preview = s.chkUseSeiriPrev != 0;
    // The plugin and date frames have a meaning only with the ticket preview in use. Hiding them
    // does not clear their fields, so the values are back when the box is ticked again.
    for (QGroupBox* f : {Frame10_, Frame7_}) {
        f->setVisible(preview);
        f->setEnabled(preview);
    }
}

// Index 0 is the background, 1 the base colour and 2 the digit colour, the same assignment that
// SetProp() uses for the panel's digits. The two have to agree for the preview to show what the
// panel will look like.
void frmOption::updatePreviewDigit()
{
    M_Degit1_->setBackColor(store_.Command8[0]);
    M_Degit1_->setBaseForeColor(store_.Command8[1]);
    M_Degit1_->setDegitForeColor(store_.Command8[2]);
}

// The fields are in the store already, so there is nothing to collect here; the callback, if set,
// is told to apply them. Hiding with a set result, rather than calling accept(), keeps the dialog
// object and does not emit accepted() or finished().
void frmOption::Command4_Click()
{
    if (setProp_)
        setProp_();
    setResult(QDialog::Accepted);
    hide();
}

// The suggested path is ignored, so the folder dialog is opened without a starting point. An empty
// result counts as no choice for the caller.
QString frmOption::GetPathString(const QString& /*strDefPath*/)
{
    return KespFolderDlg(this, QStringLiteral("フォルダーを選択してください"));
}

void frmOption::Command3_Click(int i)
{
    const QString path = GetPathString(QString());
    // Setting the field is enough: its textChanged writes the store and rechecks the path note.
    // Command6_Click() and cmdSelectSound_Click() hand over their result in the same way.
    if (!path.isEmpty())
        Text2_[std::size_t(i)]->setText(path);
}

// Returns nothing for an empty path, a missing one or a path that names a file. A relative folder
// is taken from the current directory and made absolute, since a file URL needs the full path.
std::optional<QUrl> frmOption::folderToOpen(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.isDir())
        return std::nullopt;
    return QUrl::fromLocalFile(info.absoluteFilePath());
}

// Takes the folder from the store, which the text binding keeps equal to the field. A folder typed
// a moment ago is therefore opened without pressing OK first.
void frmOption::Command10_Click(int i)
{
    // Failures (no such folder, no file manager) pass silently.
    if (const auto url = folderToOpen(store_.Text2[std::size_t(i)]); url && openFolder_)
        openFolder_(*url);
}

// i is 0 for OFF, 1 for ON1 and 2 for ON2, the same order as the stored paths. An empty result
// leaves the earlier image in place.
void frmOption::Command6_Click(int i)
{
    const QString path = KespFileDlg(this, 0, panelFilter(), QString(), QStringLiteral("パネル画像の選択"));
    if (!path.isEmpty())
        txtSelectPanel_[std::size_t(i)]->setText(path);
}

// i is the txtSelectSound index given to soundRow(), not the row on the page. No chooser exists
// for index 2, so the pointer used below is set whenever this runs.
void frmOption::cmdSelectSound_Click(int i)
{
    const QString path = KespFileDlg(this, 0, soundFilter(), QString(), QStringLiteral("サウンドの選択"));
    if (!path.isEmpty())
        txtSelectSound_[std::size_t(i)]->setText(path);
}

void frmOption::Command1_Click()
{
    const QString path = KespFileDlg(this, 0, pluginFilter(), QString(), QStringLiteral("プラグインの選択"));
    if (path.isEmpty())
        return;
    // Runs once a file has been chosen and before the load is tried, so it also happens when that
    // load then fails. Cancelling the file dialog returns earlier and leaves everything untouched.
    if (clearCompanies_)
        clearCompanies_();
    // A result of 0 means failure, and a missing callback counts as one. The path reaches the
    // field, and through it the store, only after a successful load; otherwise the earlier path
    // stays and the message appears.
    const std::int32_t loaded = setPlgin_ ? setPlgin_(path) : 0;
    if (loaded != 0) {
        txtSeiriPlgDir_->setText(path);
        return;
    }
    messageBox(this, MessageIcon::Critical, QStringLiteral("プラグインロードエラー"),
               QStringLiteral("指定したファイルはプラグインでないか、内容が不正です"));
}

void frmOption::Command11_Click()
{
    // Clearing the field also empties the stored path through the text binding. The list and the
    // comment have no binding and are emptied separately, so that they do not go on describing a
    // plugin whose path is gone.
    txtSeiriPlgDir_->clear();
    List1_->clear();
    txtPlginComment_->clear();
}

void frmOption::Command7_Click()
{
    PickDate date{};
    // A result of 0 means no date was picked, and the stored text stays as it was.
    if (Call_dlg111(this, date) == 0)
        return;
    // Month and day are filled to two digits with zeros, so month 3 becomes 03. The text thus has
    // the same form as the one from setFixedDateToday().
    store_.Label10 = QStringLiteral("%1/%2/%3")
                         .arg(date.wYear)
                         .arg(date.wMonth, 2, 10, QChar(u'0'))
                         .arg(date.wDay, 2, 10, QChar(u'0'));
    // No changed() is emitted for this write, so the label has to be updated by hand. The date
    // mode is not touched: picking a date does not select the fixed-date option.
    Label10_->setText(store_.Label10);
}

// kind is the number in the name of the button array, and an unknown one does nothing. i is not
// checked: it must be 0 to 2 for kinds 5 and 8, and 0 or 1 for kind 9, which the loops that
// connect the buttons keep to.
void frmOption::GetBtnColor(int kind, int i)
{
    OleColor* field = nullptr;
    ColourButton* button = nullptr;
    const auto k = std::size_t(i);
    switch (kind) {
    case 5: field = &store_.Command5[k]; button = Command5_[k]; break;
    case 8: field = &store_.Command8[k]; button = Command8_[k]; break;
    case 9: field = &store_.Command9[k]; button = Command9_[k]; break;
    default: return;
    }
    // The chooser works on a copy, so a result of 0 leaves the stored colour unchanged. The custom
    // colours are one array in the store, shared by the three kinds of button.
    OleColor colour = *field;
    if (KespChooseColor(this, colour, store_.CustomColours) == 0)
        return;
    *field = colour;
    // Colour buttons are not bound to the store, so button and field are updated side by side. The
    // panel itself is not told here; the setProp_ callback runs when OK is pressed.
    button->setColour(colour);
    // Only the Command8 colours appear in the preview digit. It reads them from the store, so the
    // field has to be written before this call.
    if (kind == 8)
        updatePreviewDigit();
}
