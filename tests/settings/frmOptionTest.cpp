/*
 * Drives the options dialog through its real widgets and checks both what it shows and what it
 * leaves in the settings store. A test finds widgets by object name, clicks or edits them and
 * reads the store's fields back. The other direction goes through SetOptionInfo, or a direct field
 * write followed by notifyChanged, after which the widgets are inspected. Where a click opens a
 * nested modal dialog, whenModal is armed first, because the whole exchange with that dialog has
 * to be over when the click returns. Plug-in loading and folder opening are replaced by lambdas,
 * so those tests see the calls without outside effects.
 */
#include "WhenModal.h"
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QLayout>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <type_traits>

#include "controls/digit/M_Degit.h"
#include "platform/Fonts.h"
#include "settings/IniSnapshot.h"
#include "settings/SettingsStore.h"
#include "settings/frmOption.h"

namespace {


// GoogleTest builds a new fixture for each test, so a value left in the store or a box left
// checked does not carry over to the next one.
class OptionsDialog : public ::testing::Test {
protected:
    // The faces the program runs with.
    static void SetUpTestSuite() { installFontSubstitutions(); }

    // Declared before dlg on purpose: members are built in order and destroyed in reverse, so the
    // store exists when the dialog is constructed on it and is still there while the dialog is
    // torn down.
    SettingsStore store;
    frmOption dlg{store};

    // Searches by object name and type, through nested children too. A miss is recorded as a
    // non-fatal failure and nullptr comes back, so a loop that wants to go on to its next row has
    // to test the pointer before using it.
    template <class T = QWidget>
    T* find(const QString& name)
    {
        T* w = dlg.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QAbstractButton* button(const QString& name) { return find<QAbstractButton>(name); }
    QComboBox* combo(const QString& name) { return find<QComboBox>(name); }
    // isHidden reads the widget's own state and not that of its ancestors. That gives an answer
    // for widgets on a page that is not in front, where isVisible would be false whatever the
    // enabling rules had done.
    bool shown(const QString& name) { return !find(name)->isHidden(); }
    bool enabled(const QString& name) { return find(name)->isEnabled(); }

    // The page's picture as the user sees it.
    QImage picture()
    {
        // Showing comes first so that the layouts have run before grab paints the dialog with its
        // children. The dialog stays visible afterwards, and the first test counts on that when it
        // sends Esc and close().
        dlg.show();
        return dlg.grab().toImage();
    }
    // Picks one pixel from the whole dialog's picture, so the page holding the widget has to be in
    // front; otherwise the colour belongs to whatever covers that spot. The picture is taken
    // before mapTo because the widget's position is settled by showing.
    QColor pixelAtCentre(const QString& name)
    {
        QWidget* w = find(name);
        const QImage img = picture();
        return img.pixelColor(w->mapTo(&dlg, w->rect().center()));
    }
};

QStringList items(QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// numbers(6) gives "1" to "6". The entry at index i therefore reads i + 1, which is why a stored
// index of 149 selects the last of 150 entries.
QStringList numbers(int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << QString::number(i);
    return out;
}

} // namespace

TEST_F(OptionsDialog, WindowIsAFixedGreyDialogThatOnlyOkCloses)
{
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("オプション"));
    EXPECT_EQ(dlg.size(), QSize(638, 374));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_EQ(picture().pixelColor(3, 370), QColor(0xC0, 0xC0, 0xC0));

    int setProps = 0;
    bool visibleDuringSetProp = false;
    // Visibility is recorded inside the callback, because afterwards it would be too late to tell
    // whether OK ran it before or after hiding the dialog. The order required is callback first,
    // then hide.
    dlg.setSetProp([&] {
        ++setProps;
        visibleDuringSetProp = dlg.isVisible();
    });
    // Neither Esc nor close() may hide the dialog or run the callback. The visibility check means
    // something only because picture() above has already shown the dialog.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&dlg, &esc);
    dlg.close();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(setProps, 0);

    QPushButton* ok = find<QPushButton>(QStringLiteral("Command4"));
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    const QRect g = ok->geometry();
    // In integer arithmetic the limits are 319 and 280, so OK has to start right of the middle and
    // in the bottom quarter of the window.
    EXPECT_GT(g.left(), 638 / 2);
    EXPECT_GT(g.top(), 374 * 3 / 4);
    ok->click();
    EXPECT_EQ(setProps, 1);
    EXPECT_TRUE(visibleDuringSetProp);
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(OptionsDialog, OkEndsAModalShowing)
{
    int setProps = 0;
    dlg.setSetProp([&] { ++setProps; });
    // exec runs its own event loop and returns when the dialog ends, so the handler has to be in
    // place beforehand. Inside it reject must leave the dialog up, and the click on OK is then
    // what lets exec return.
    whenModal<frmOption>([](frmOption* d) {
        d->reject();   // as Esc would
        EXPECT_TRUE(d->isVisible());
        d->findChild<QPushButton*>(QStringLiteral("Command4"))->click();
    });
    dlg.exec();
    EXPECT_EQ(setProps, 1);
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(OptionsDialog, SixPageButtonsBringTheirPagesToTheFront)
{
    // Some button captions contain full-width spaces that the page titles lack, so the two arrays
    // are compared separately. Index i ties together a button, its caption, a title and a page.
    const char16_t* captions[6] = {u"運賃データと　放送用データ", u"パネルと整理券番号表示", u"デジタル部品と情報用数字",
                                   u"停名の設定", u"サウンド", u"　　整理券　　　プレビュー"};
    const char16_t* titles[6] = {u"運賃データと放送用データ", u"パネルと整理券番号表示", u"デジタル部品と情報用数字",
                                 u"停名の設定", u"サウンド（鳴らさなくてもいい項目にはファイル名を入れないで下さい）",
                                 u"整理券プレビュー"};
    auto* pages = find<QStackedWidget>(QStringLiteral("pages"));
    EXPECT_EQ(pages->size(), QSize(533, 333));
    EXPECT_EQ(pages->currentWidget(), find(QStringLiteral("Frame1_0")));
    EXPECT_TRUE(button(QStringLiteral("Option1_0"))->isChecked());
    // Page 0 is in front at the start, so it comes last: with this order each click has to change
    // the page, and a button that does nothing is noticed.
    for (int i : {3, 5, 1, 4, 2, 0}) {
        QAbstractButton* b = button(QStringLiteral("Option1_%1").arg(i));
        EXPECT_EQ(b->text(), QString::fromUtf16(captions[i]));
        EXPECT_EQ(b->size(), QSize(83, 56));
        EXPECT_LT(b->x(), pages->x());
        b->click();
        auto* frame = find<QGroupBox>(QStringLiteral("Frame1_%1").arg(i));
        EXPECT_EQ(frame->title(), QString::fromUtf16(titles[i]));
        EXPECT_EQ(pages->currentWidget(), frame);
        // Walks over all six buttons after each click, which proves that the new one is checked
        // and also that the previous one let go.
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(button(QStringLiteral("Option1_%1").arg(j))->isChecked(), i == j);
    }
}

TEST_F(OptionsDialog, EveryPageFitsItsFrame)
{
    // 533 by 333 is the size the pages widget is required to have in the test above. A layout
    // whose minimum exceeds it would have its contents squeezed or cut off.
    for (int i = 0; i < 6; ++i) {
        auto* frame = find<QGroupBox>(QStringLiteral("Frame1_%1").arg(i));
        QLayout* l = frame->layout();
        // Wrapping captions count at their narrowest, so this is the most the page can need.
        EXPECT_LE(l->totalMinimumSize().height(), 333) << i;
        EXPECT_LE(l->totalMinimumSize().width(), 533) << i;
        // A group box title is not part of its layout's minimum size, so its text width is
        // measured on its own, with 16 pixels to spare.
        EXPECT_LE(frame->fontMetrics().horizontalAdvance(frame->title()) + 16, 533) << i;
    }
    // findChildren searches recursively, so group boxes nested inside the pages are measured as
    // well as the six frames.
    for (auto* box : dlg.findChildren<QGroupBox*>())
        EXPECT_LE(box->minimumSizeHint().width(), 533) << box->objectName().toStdString();
}

TEST_F(OptionsDialog, ControlsCarryTheirCaptions)
{
    // The comparison is exact, blanks included. The runs of full-width spaces inside some captions
    // are part of the expected text, so shortening one of them fails here.
    const struct {
        const char* name;
        const char16_t* text;
    } rows[] = {
        {"Check1", u"整理券番号自動表示機能を使用"},
        {"Check2", u"数字が1桁の番号は頭に0を付け足す"},
        {"Option3_0", u"内蔵しているパネルを自動で割り当てる"},
        {"Option3_1", u"個別に設定する"},
        {"Option3_7", u"内蔵"}, {"Option3_6", u"ユーザーパネル"},
        {"Option3_3", u"内蔵"}, {"Option3_2", u"ユーザーパネル"},
        {"Option3_4", u"内蔵"}, {"Option3_5", u"ユーザーパネル"},
        {"Check3_0", u"停留所の順番（区間・個数）を、\u3000\u3000\u3000\u3000\u3000\u3000  コマ目に表示する。"},
        {"Check3_1", u"整理券番号を、  \u3000\u3000\u3000\u3000\u3000\u3000コマ目に表示する。"},
        {"Check3_2", u"系統番号を、  \u3000\u3000\u3000\u3000\u3000\u3000コマ目に表示する。"},
        {"Check3_3", u"データの\u3000\u3000\u3000  \u3000\u3000\u3000\u3000\u3000列目の値を、  \u3000\u3000\u3000\u3000\u3000\u3000コマ目に表示する。"},
        {"Check3_4", u"0から数える"},
        {"Check4", u"太字（表示の不具合はサポート対象外）"},
        {"Option5_1", u"送り・戻し時のサウンド..."},
        {"Option5_0", u"放送前のサウンド..."},
        {"Option6_0", u"同期再生(サウンドが完全に再生された後で運賃切り替え)"},
        {"Option6_1", u"非同期再生(サウンドを再生しながら運賃切り替え)"},
        {"Option2_0", u"常に右記のサウンドを鳴らす"},
        {"Option2_1", u"運賃データ(*.hy3)の特定の列のデータから判断して、以下の指定したサウンドを鳴らす（指定した列のデータの内容が1～3以外の場合はサウンドは鳴りません）"},
        {"Option7_0", u"同期再生(サウンドが完全に再生された後で放送開始)"},
        {"Option7_1", u"非同期再生(サウンドを再生しながら放送開始)"},
        {"Option2_2", u"常に右記のサウンドを鳴らす"},
        {"Option2_3", u"放送データ(*.Tp.csv)内のフラグから判断して、以下の指定したサウンドを鳴らす（フラグの内容が1～3以外の場合はサウンドは鳴りません）"},
        {"chkUseSeiriPrev", u"整理券プレビュー機能を使用する"},
        {"Option4_0", u"システムの日付を使用（整理券印字と同時に日付を更新、デフォルト）"},
        {"Option4_1", u"システムの日付を使用（系統設定した時点の日付を保持）"},
        {"Option4_2", u"右記の日付に固定"},
        {"Command3_0", u"..."}, {"Command3_1", u"..."},
        {"Command10_0", u"上記運賃データの場所をエクスプローラで開く"},
        {"Command10_1", u"上記放送用データの場所をエクスプローラで開く"},
        {"Command6_0", u"..."}, {"cmdSelectSound_7", u"..."}, {"cmdSelectSound_10", u"..."},
        {"Command1", u"..."},
        {"Command7", u"日付選択..."},
    };
    for (const auto& row : rows) {
        QAbstractButton* b = button(QString::fromLatin1(row.name));
        // find has already recorded a missing widget; skipping the row lets the remaining captions
        // still be checked.
        if (b) {
            EXPECT_EQ(b->text(), QString::fromUtf16(row.text)) << row.name;
        }
    }
    EXPECT_EQ(button(QStringLiteral("Command11"))->accessibleName(), QStringLiteral("r"));
    // Uses findChild directly because find would count the missing widget as a failure, and here
    // its absence is the expected result.
    EXPECT_EQ(dlg.findChild<QWidget*>(QStringLiteral("txtSelectSound_2")), nullptr);

    const struct {
        const char* name;
        const char16_t* title;
    } frames[] = {
        {"Frame4", u"本体パネル"},
        {"Frame6_0", u"バックライトOFF時の画像："},
        {"Frame6_1", u"ON1の画像："},
        {"Frame6_2", u"ON2の画像："},
        {"Frame5_0", u"デジタル部品の背景色と文字色（時計つきの場合はこの部分も同色となります）"},
        {"Frame5_1", u"情報用数字の設定"},
        {"Frame2_1", u"送り・戻し時のサウンド"},
        {"Frame2_0", u"放送前のサウンド：※音声合成放送機能が有効でない場合は以下の設定は意味を持ちません。"},
        {"Frame8", u"再生方法"},
        {"Frame9", u"再生方法"},
        {"Frame10", u"整理券プラグイン設定"},
        {"Frame7", u"日付の設定（整理券プラグインが日付の印字をサポートしているときに有効）"},
    };
    for (const auto& f : frames)
        if (auto* g = find<QGroupBox>(QString::fromLatin1(f.name))) {
            EXPECT_EQ(g->title(), QString::fromUtf16(f.title)) << f.name;
        }

    // Labels and notes, wherever they stand.
    QStringList labels;
    for (QLabel* l : dlg.findChildren<QLabel*>())
        labels << l->text();
    // contains compares whole strings, so an entry has to equal a label's full text. A text that
    // several labels share is proven to occur at least once, not on each of them.
    for (const char16_t* t :
         {u"運賃データ(*.hy3)のあるフォルダー：", u"放送用データ(*****Tp.csv)のあるフォルダー：",
          u"整理券番号のバックライトカラー(文字色)", u"OFF：", u"ON1：", u"ON2：", u"整理券番号表示設定",
          u"※ユーザーパネルに直接番号をデザインしている場合には上記チェックをOFFにしてください。",
          u"※ユーザーパネルには、現在の機種に対応の画像をご使用ください。大きいパネルの場合、はみ出た部分（右・下）が切り取られます。逆に小さいパネルの場合は左上から表示され、余白部分はグレーになりますのでご注意ください。",
          u"背景色：", u"未発光時の文字色：", u"発光時の文字色：", u"プレビュー",
          u"デジタル数字の桁ずらし、ゼロ埋めの設定は各部品をダブルクリックして設定してください。また、これら情報用数字は運賃の表示よりも優先されます。",
          u"文字色：", u"フォントオプション：", u"系統設定時のサウンド：", u"リセット時のサウンド：", u"運賃データの", u"列目",
          u"のデータが、", u"「1」の場合", u"「2」の場合", u"「3」の場合",
          u"「放送前のサウンド」再生時は、停名のスクロールが停止することがありますので、あらかじめご了承ください。",
          u"上記プラグインのプロパティ：", u"上記プラグインの特記事項：",
          u"系統設定した際の日付が保持され、日付が途中で変わっても次回系統設定するまで整理券の日付変更を行いません。"})
        EXPECT_TRUE(labels.contains(QString::fromUtf16(t))) << QString::fromUtf16(t).toStdString();
}

TEST_F(OptionsDialog, ListsAreFilledAtLoad)
{
    EXPECT_EQ(items(combo(QStringLiteral("Combo2"))),
              (QStringList{QStringLiteral("1,2,3... 6 （既定の表示）"), QStringLiteral("0,1,2... 5"),
                           QStringLiteral("「なし」、1,2... 5"), QStringLiteral("「なし」、2,3... 6"),
                           QStringLiteral("「無券」、1,2... 5"), QStringLiteral("「無券」、2,3... 6"),
                           QStringLiteral("「券なし」、1,2... 5"), QStringLiteral("「券なし」、2,3... 6"),
                           QStringLiteral("「券無し」、1,2... 5"), QStringLiteral("「券無し」、2,3... 6"),
                           QStringLiteral("(無地)、1,2... 5"), QStringLiteral("(無地)、2,3... 6")}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(items(combo(QStringLiteral("Combo4_%1").arg(i))), numbers(6)) << i;
    EXPECT_EQ(items(combo(QStringLiteral("Combo4_4"))), numbers(150));
    EXPECT_EQ(items(combo(QStringLiteral("Combo1"))), numbers(150));
    for (const char* name : {"Combo2", "Combo4_0", "Combo4_3", "Combo4_4", "Combo1"})
        EXPECT_EQ(combo(QString::fromLatin1(name))->currentIndex(), 0) << name;
    EXPECT_EQ(items(combo(QStringLiteral("Combo3"))),
              (QStringList{QStringLiteral("ゴシック体"), QStringLiteral("明朝体"),
                           QStringLiteral("漢字はゴシック、それ以外は明朝"), QStringLiteral("漢字は明朝、それ以外はゴシック"),
                           QStringLiteral("英数字はゴシック、それ以外は明朝")}));
    // An index of -1 means that the list has entries but none is selected, unlike the lists above,
    // which start at their first entry.
    EXPECT_EQ(combo(QStringLiteral("Combo3"))->currentIndex(), -1);

    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("Label10"))->text(), today);
    // The test never sets a date, so today's has to be put there while the store and the dialog
    // are built, and the label and the store have to agree on it.
    EXPECT_EQ(store.Label10, today);

    M_Degit* preview = dlg.M_Degit1();
    // A fatal check, since the lines below go through the pointer.
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->Value().toInt(), 123);
    EXPECT_EQ(preview->DegitSize(), 0);
    EXPECT_FALSE(preview->UserSet());
    EXPECT_EQ(preview->DegitForeColor(), store.Command8[2]);
}

TEST_F(OptionsDialog, EnablingRulesHoldAfterEveryChange)
{
    // One step of a running script. The rows share a single dialog, so each starts from the state
    // the rows before it left behind: "place in route off" finds Combo4_4 enabled because "data
    // column digit" has just turned it on. Inserting or moving a row changes what the later ones
    // must expect.
    struct Row {
        const char* name;
        std::function<void()> act;
        // Widgets that a row does not list are not checked at that step, so an empty list means no
        // statement about them, not that nothing changed.
        std::vector<std::pair<const char*, bool>> enabled;
        std::vector<std::pair<const char*, bool>> shown;
    };
    // The returned lambda keeps the bare pointer, so name has to be a string literal or something
    // else that lives until the row is run.
    const auto click = [this](const char* name) { return [this, name] { button(QString::fromLatin1(name))->click(); }; };
    // Reads the complete records, lets the row edit a few fields and writes everything back, so
    // fields the edit leaves alone return with the values just read. No widget is clicked: the
    // dialog has to follow the store by itself.
    const auto push = [this](std::function<void(OptionRecords&)> edit) {
        return [this, edit] {
            OptionRecords r = GetOptionInfo(store);
            edit(r);
            SetOptionInfo(r, store);
        };
    };
    const Row rows[] = {
        {"start", [] {},
         {{"Frame3", false}, {"Combo4_0", false}, {"Check3_4", false}, {"Combo4_1", false}, {"Combo4_2", false},
          {"Combo4_3", false}, {"Combo4_4", false}, {"Check3_0", true}},
         {{"Frame6_0", false}, {"Frame6_1", false}, {"Frame6_2", false}, {"Frame10", false}, {"Frame7", false}}},
        {"ticket numbers on", click("Check1"), {{"Frame3", true}, {"Command5_1", true}}, {}},
        {"ticket numbers off again", click("Check1"), {{"Frame3", false}}, {}},
        {"individual images", click("Option3_1"), {{"Frame6_0", true}, {"Frame6_2", true}},
         {{"Frame6_0", true}, {"Frame6_1", true}, {"Frame6_2", true}}},
        {"built-in images", click("Option3_0"), {}, {{"Frame6_0", false}, {"Frame6_1", false}, {"Frame6_2", false}}},
        {"place in route", click("Check3_0"), {{"Combo4_0", true}, {"Check3_4", true}, {"Combo4_1", false}}, {}},
        {"ticket number digit", click("Check3_1"), {{"Combo4_1", true}, {"Combo4_2", false}}, {}},
        {"route digit", click("Check3_2"), {{"Combo4_2", true}, {"Combo4_3", false}}, {}},
        {"data column digit", click("Check3_3"), {{"Combo4_3", true}, {"Combo4_4", true}}, {}},
        {"place in route off", click("Check3_0"), {{"Combo4_0", false}, {"Check3_4", false}, {"Combo4_4", true}}, {}},
        {"preview on", click("chkUseSeiriPrev"), {{"Frame10", true}, {"Frame7", true}},
         {{"Frame10", true}, {"Frame7", true}}},
        {"pushed from a file", push([](OptionRecords& r) {
             r.panel.Check1 = 1;
             // Option buttons are written as -1 for selected and 0 for cleared, whereas check
             // boxes use 1. Both members of the pair are set here so that exactly one of them ends
             // up selected.
             r.panel.Option3[0] = 0;
             r.panel.Option3[1] = -1;
             // Clears all five Check3 boxes in one go, so the number lists that earlier rows
             // enabled have to be disabled again without a click.
             r.digits.Check3 = {0, 0, 0, 0, 0};
             r.preview.chkUseSeiriPrev = 0;
         }),
         {{"Frame3", true}, {"Combo4_3", false}, {"Combo4_4", false}, {"Combo4_1", false}},
         {{"Frame6_1", true}, {"Frame10", false}, {"Frame7", false}}},
    };
    for (const Row& row : rows) {
        // Adds the row's name to any failure inside the loop, including those reported from within
        // find.
        SCOPED_TRACE(row.name);
        row.act();
        for (const auto& [name, on] : row.enabled)
            EXPECT_EQ(enabled(QString::fromLatin1(name)), on) << name;
        for (const auto& [name, on] : row.shown)
            EXPECT_EQ(shown(QString::fromLatin1(name)), on) << name;
    }
}

TEST_F(OptionsDialog, DisablingKeepsTheValues)
{
    // Check3_0 has to be on first, because Check3_4 and Combo4_0 are disabled without it and a
    // click on a disabled button does nothing.
    button(QStringLiteral("Check3_0"))->click();
    button(QStringLiteral("Check3_4"))->click();
    combo(QStringLiteral("Combo4_0"))->setCurrentIndex(4);
    button(QStringLiteral("Check3_0"))->click();
    EXPECT_FALSE(enabled(QStringLiteral("Check3_4")));
    EXPECT_TRUE(button(QStringLiteral("Check3_4"))->isChecked());
    // Switching the parent box off may grey out its dependants but not reset them. Both the store
    // and the widgets are read, since a reset could happen in either place.
    EXPECT_EQ(store.Check3[4], 1);
    EXPECT_EQ(store.Combo4[0], 4);
    EXPECT_EQ(combo(QStringLiteral("Combo4_0"))->currentIndex(), 4);

    button(QStringLiteral("Option3_1"))->click();
    // The path is typed while individual images are selected. Going back to the built-in ones
    // hides the image frames, and the path has to survive that in the store and in the text box.
    find<QLineEdit>(QStringLiteral("txtSelectPanel_1"))->setText(QStringLiteral("/p/on1.bmp"));
    button(QStringLiteral("Option3_0"))->click();
    EXPECT_EQ(store.txtSelectPanel[1], QStringLiteral("/p/on1.bmp"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("txtSelectPanel_1"))->text(), QStringLiteral("/p/on1.bmp"));
}

TEST_F(OptionsDialog, WidgetsWriteIntoTheStoreAtOnce)
{
    // There is no click on OK and no change of focus in this test: an edit has to reach the store
    // within the very call that makes it.
    find<QLineEdit>(QStringLiteral("Text2_0"))->setText(QStringLiteral("/運賃/"));
    EXPECT_EQ(store.Text2[0], QStringLiteral("/運賃/"));
    find<QLineEdit>(QStringLiteral("txtSelectSound_9"))->setText(QStringLiteral("b.wav"));
    EXPECT_EQ(store.txtSelectSound[9], QStringLiteral("b.wav"));
    combo(QStringLiteral("Combo3"))->setCurrentIndex(2);
    EXPECT_EQ(store.Combo3, 2);
    combo(QStringLiteral("Combo4_4"))->setCurrentIndex(149);
    EXPECT_EQ(store.Combo4[4], 149);
    button(QStringLiteral("Check4"))->click();
    EXPECT_EQ(store.Check4, 1);

    // Option groups move through the store's setters: one member stays selected.
    const struct {
        const char* name;
        // These are functions rather than plain values because they have to read the store after
        // the click; a value taken while the table is built would show the state before it.
        std::function<bool()> selected;
        std::function<bool()> partner;
    } groups[] = {
        {"Option3_6", [this] { return store.Option3[6]; }, [this] { return store.Option3[7]; }},
        {"Option3_2", [this] { return store.Option3[2]; }, [this] { return store.Option3[3]; }},
        {"Option3_5", [this] { return store.Option3[5]; }, [this] { return store.Option3[4]; }},
        {"Option2_1", [this] { return store.Option2[1]; }, [this] { return store.Option2[0]; }},
        {"Option2_3", [this] { return store.Option2[3]; }, [this] { return store.Option2[2]; }},
        {"Option6_0", [this] { return store.Option6[0]; }, [this] { return store.Option6[1]; }},
        {"Option7_1", [this] { return store.Option7[1]; }, [this] { return store.Option7[0]; }},
        {"Option4_2", [this] { return store.Option4[2]; }, [this] { return store.Option4[0]; }},
    };
    // Turns on the individual images and the ticket preview before their option buttons are
    // clicked, since click() has no effect on a disabled button.
    button(QStringLiteral("Option3_1"))->click();
    button(QStringLiteral("chkUseSeiriPrev"))->click();
    for (const auto& g : groups) {
        button(QString::fromLatin1(g.name))->click();
        EXPECT_TRUE(g.selected()) << g.name;
        EXPECT_FALSE(g.partner()) << g.name;
    }
    // The two Option2 groups do not touch each other.
    button(QStringLiteral("Option2_0"))->click();
    // The loop left Option2_1 and Option2_3 selected. Clicking Option2_0 has to take over from the
    // first of them and leave the second as it was.
    EXPECT_TRUE(store.Option2[0]);
    EXPECT_TRUE(store.Option2[3]);
}

TEST_F(OptionsDialog, StorePushesShowInTheWidgets)
{
    // Starts from default records and changes something in each group used here, so a group that
    // is not carried through to its widgets shows up below.
    OptionRecords r;
    r.folders.Text2[1] = QStringLiteral("/放送");
    r.panel.Combo2 = 5;
    r.digits.Combo4[4] = 99;
    r.stopName.Combo3 = 1;
    r.sound.Option6 = {-1, 0};
    r.sound.txtSelectSound[3] = QStringLiteral("pre.wav");
    r.preview.Label10 = QStringLiteral("2010/10/10");
    r.preview.Option4 = {0, 0, -1};
    // Entry 0 is expected as the preview's background and entry 2 as its digit colour. Black looks
    // the same in any byte order, and so does pure green in the middle byte; the order itself is
    // settled by the colour button tests.
    r.digits.Command8 = {0x000000, 0x404040, 0x00FF00};
    SetOptionInfo(r, store);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("Text2_1"))->text(), QStringLiteral("/放送"));
    EXPECT_EQ(combo(QStringLiteral("Combo2"))->currentIndex(), 5);
    EXPECT_EQ(combo(QStringLiteral("Combo4_4"))->currentIndex(), 99);
    EXPECT_EQ(combo(QStringLiteral("Combo3"))->currentIndex(), 1);
    EXPECT_TRUE(button(QStringLiteral("Option6_0"))->isChecked());
    EXPECT_FALSE(button(QStringLiteral("Option6_1"))->isChecked());
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("txtSelectSound_3"))->text(), QStringLiteral("pre.wav"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("Label10"))->text(), QStringLiteral("2010/10/10"));
    EXPECT_TRUE(button(QStringLiteral("Option4_2"))->isChecked());
    EXPECT_EQ(dlg.M_Degit1()->BackColor(), 0x000000u);
    EXPECT_EQ(dlg.M_Degit1()->DegitForeColor(), 0x00FF00u);
    // Showing the values wrote nothing back on its own.
    EXPECT_EQ(store.Combo3, 1);
    EXPECT_EQ(store.Text2[1], QStringLiteral("/放送"));

    // A list index nobody should have stored shows as no selection and does not crash.
    store.Combo4[0] = 999;
    // The field above was written directly, so the dialog is told to take it up with this call.
    // The list has six entries, with indexes 0 to 5, and 999 is far outside them.
    store.notifyChanged();
    EXPECT_EQ(combo(QStringLiteral("Combo4_0"))->currentIndex(), -1);
}

TEST_F(OptionsDialog, ColourButtonsArePaintedInTheirColour)
{
    // Stored colours keep red in the lowest byte, the reverse of the usual RRGGBB notation:
    // 0x0000FF has to appear as pure red, and 0x80C0FF as red 0xFF, green 0xC0, blue 0x80.
    store.Command9 = {0x0000FF, 0x00FF00};
    store.Command5[2] = 0x80C0FF;
    store.notifyChanged();
    // Brings the page with these buttons to the front, as the colour is read from a picture of the
    // dialog.
    button(QStringLiteral("Option1_3"))->click();
    EXPECT_EQ(pixelAtCentre(QStringLiteral("Command9_0")), QColor(255, 0, 0));
    EXPECT_EQ(pixelAtCentre(QStringLiteral("Command9_1")), QColor(0, 255, 0));
    // An empty caption also keeps lettering out of the centre pixel that was just read.
    EXPECT_TRUE(button(QStringLiteral("Command9_0"))->text().isEmpty());

    // Disabled, the ticket-number colours still show.
    button(QStringLiteral("Option1_1"))->click();
    // Fatal, because the next check is about a disabled button and would prove nothing on an
    // enabled one. Ticket numbers are off in a new dialog, which leaves this button disabled.
    ASSERT_FALSE(enabled(QStringLiteral("Command5_2")));
    EXPECT_EQ(pixelAtCentre(QStringLiteral("Command5_2")), QColor(0xFF, 0xC0, 0x80));
}

TEST_F(OptionsDialog, ColourChoiceChangesTheButtonOnlyOnOk)
{
    // Qt's colour dialog has 16 custom slots, 0 to 15. Entry 16 has no counterpart there, so it
    // has to come through the exchange unchanged, while entry 2 has to be visible inside the
    // dialog.
    store.CustomColours[16] = 0x777777;
    store.CustomColours[2] = 0x010203;
    QColor offered;
    QColor custom2;
    // Runs inside the click below, so the locals it captures by reference are still alive. A
    // failing ASSERT in here leaves the lambda, not the test, and the checks after the click then
    // see the untouched defaults.
    whenModal<QColorDialog>([&](QWidget* w) {
        auto* c = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(c, nullptr);
        offered = c->currentColor();
        // Custom colours are static in QColorDialog and not tied to one instance. Reading slot 2
        // while the dialog is open shows that the store's colours were handed over before it
        // appeared; slot 5, set next, has to travel back after OK.
        custom2 = QColorDialog::customColor(2);
        QColorDialog::setCustomColor(5, QColor(5, 5, 5));
        c->setCurrentColor(QColor(10, 20, 30));
        c->accept();
    });
    button(QStringLiteral("Command8_2"))->click();
    EXPECT_EQ(offered, QColor(0xF8, 0xD2, 0x72));
    // 0x010203 splits into blue 1, green 2 and red 3, hence QColor(3, 2, 1).
    EXPECT_EQ(custom2, QColor(3, 2, 1));
    EXPECT_EQ(store.Command8[2], rgb(10, 20, 30));
    EXPECT_EQ(store.CustomColours[5], rgb(5, 5, 5));
    EXPECT_EQ(store.CustomColours[16], 0x777777u);
    EXPECT_EQ(dlg.M_Degit1()->DegitForeColor(), rgb(10, 20, 30));

    // The second round picks white and then cancels, so a dialog that passed on the current colour
    // without waiting for OK would be caught.
    whenModal<QColorDialog>([](QWidget* w) {
        static_cast<QColorDialog*>(w)->setCurrentColor(Qt::white);
        static_cast<QDialog*>(w)->reject();
    });
    button(QStringLiteral("Command8_2"))->click();
    EXPECT_EQ(store.Command8[2], rgb(10, 20, 30));
}

TEST_F(OptionsDialog, YellowStripUnderThePanelPage)
{
    button(QStringLiteral("Option1_1"))->click();
    QLabel* strip = find<QLabel>(QStringLiteral("lblPanelNote"));
    const QImage img = picture();
    // One pixel in from the strip's top left corner, to stay away from the lettering. The limits
    // below accept any light yellow: strong red and green with clearly less blue.
    const QColor c = img.pixelColor(strip->mapTo(&dlg, QPoint(1, 1)));
    EXPECT_GT(c.red(), 200);
    EXPECT_GT(c.green(), 200);
    EXPECT_LT(c.blue(), 160);
}

TEST_F(OptionsDialog, SoundChooserFillsItsTextBoxUnlessCancelled)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("発車.wav"));
    // An empty file is enough: it has to exist when the chooser accepts it, and nothing checked
    // here depends on its content.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    QStringList filters;
    QString title;
    whenModal<QFileDialog>([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        filters = fd->nameFilters();
        title = fd->windowTitle();
        fd->setDirectory(dir.path());
        fd->selectFile(path);
        // QFileDialog declares accept as protected. Through a QDialog pointer the public virtual
        // function can be called, and the file dialog's own override still runs.
        static_cast<QDialog*>(fd)->accept();
    });
    button(QStringLiteral("cmdSelectSound_8"))->click();
    EXPECT_EQ(title, QStringLiteral("サウンドの選択"));
    // The pattern appears twice in each entry, once in the descriptive text and once as the filter
    // proper, and both belong to the expected string.
    EXPECT_EQ(filters, (QStringList{QStringLiteral("Waveサウンド(*.wav) (*.wav)"), QStringLiteral("MP3サウンド(*.mp3) (*.mp3)"),
                                    QStringLiteral("MIDIシーケンス(*.mid) (*.mid)")}));
    EXPECT_EQ(store.txtSelectSound[8], path);

    // A path is already stored by now, so a cancelled chooser that emptied the field would be
    // noticed.
    whenModal<QFileDialog>([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    button(QStringLiteral("cmdSelectSound_8"))->click();
    EXPECT_EQ(store.txtSelectSound[8], path);

    // The individual images have to be selected first. If Command6_1 were disabled its click would
    // open nothing, and title would still hold the text from the sound chooser.
    button(QStringLiteral("Option3_1"))->click();
    whenModal<QFileDialog>([&](QWidget* w) {
        title = w->windowTitle();
        static_cast<QDialog*>(w)->reject();
    });
    button(QStringLiteral("Command6_1"))->click();
    EXPECT_EQ(title, QStringLiteral("パネル画像の選択"));
}

TEST_F(OptionsDialog, PluginChoiceLoadsOrTellsTheUser)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.4SP"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Arms the handler for one opening of the chooser, so it has to be called again before the
    // next click on Command1 that is meant to pick the file.
    const auto choose = [&] {
        whenModal<QFileDialog>([&](QWidget* w) {
            auto* fd = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(fd, nullptr);
            EXPECT_EQ(fd->windowTitle(), QStringLiteral("プラグインの選択"));
            EXPECT_EQ(fd->nameFilters(), QStringList{QStringLiteral("整理券プラグイン(*.4SP) (*.4SP)")});
            fd->setDirectory(dir.path());
            fd->selectFile(path);
            static_cast<QDialog*>(fd)->accept();
        });
    };
    button(QStringLiteral("chkUseSeiriPrev"))->click();
    std::vector<QString> calls;
    // Captured by reference in the loader, so setting it to 0 further down turns the same loader
    // into a failing one.
    std::int32_t result = 1;
    dlg.setCompanyListClearer([&] { calls.push_back(QStringLiteral("clear")); });
    dlg.setPluginLoader([&](const QString& p) {
        calls.push_back(p);
        return result;
    });

    choose();
    button(QStringLiteral("Command1"))->click();
    // The order counts: the company list has to be cleared before the loader is called with the
    // chosen path.
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("clear"), path}));
    EXPECT_EQ(store.txtSeiriPlgDir, path);

    // A file that is no plug-in: the message, and the old path stays.
    store.txtSeiriPlgDir = QStringLiteral("old.4SP");
    store.notifyChanged();
    // The clearer set above merely logs its call, so this entry can only vanish if the dialog
    // itself removes it. The count of 1 further down shows that a failed load leaves the
    // capability list alone.
    dlg.List1()->addItem(QStringLiteral("日付の印字 ---> 可能"));
    result = 0;
    choose();
    QString text;
    QString boxTitle;
    // Starts as NoIcon so that a message box that never appears fails the check for Critical.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Armed on top of the chooser's handler, because one click brings up both dialogs: the file
    // chooser first and, once the loader has returned 0, the message.
    whenModal<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        boxTitle = box->windowTitle();
        icon = box->icon();
        box->accept();
    });
    button(QStringLiteral("Command1"))->click();
    EXPECT_EQ(text, QStringLiteral("指定したファイルはプラグインでないか、内容が不正です"));
    EXPECT_EQ(boxTitle, QStringLiteral("プラグインロードエラー"));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(store.txtSeiriPlgDir, QStringLiteral("old.4SP"));
    EXPECT_EQ(dlg.List1()->count(), 1);

    // Cancelled: nothing is cleared or loaded.
    calls.clear();
    whenModal<QFileDialog>([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    button(QStringLiteral("Command1"))->click();
    EXPECT_TRUE(calls.empty());

    // "r" clears the path, the capability list and the notes.
    dlg.txtPlginComment()->setPlainText(QStringLiteral("注意"));
    button(QStringLiteral("Command11"))->click();
    EXPECT_TRUE(store.txtSeiriPlgDir.isEmpty());
    EXPECT_EQ(dlg.List1()->count(), 0);
    EXPECT_TRUE(dlg.txtPlginComment()->toPlainText().isEmpty());
}

TEST_F(OptionsDialog, DateChooserSetsTheFixedDate)
{
    // The date settings stay hidden and disabled until the preview is switched on.
    button(QStringLiteral("chkUseSeiriPrev"))->click();
    // Takes the modal widget without naming its type and reaches the date through the calendar
    // inside it. Month and day are stored with leading zeros, so 8 February 2009 becomes
    // 2009/02/08.
    whenModal([](QWidget* w) {
        w->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2009, 2, 8));
        static_cast<QDialog*>(w)->accept();
    });
    button(QStringLiteral("Command7"))->click();
    EXPECT_EQ(store.Label10, QStringLiteral("2009/02/08"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("Label10"))->text(), QStringLiteral("2009/02/08"));

    whenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    button(QStringLiteral("Command7"))->click();
    EXPECT_EQ(store.Label10, QStringLiteral("2009/02/08"));
}

TEST_F(OptionsDialog, OpenFolderOnlyForAnExistingDirectory)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("run.sh"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const struct {
        const char* name;
        QString path;
        bool opens;
    } rows[] = {
        {"existing folder", dir.path(), true},
        {"folder with trailing separator", dir.path() + QStringLiteral("/"), true},
        {"a file", file, false},
        {"missing", dir.filePath(QStringLiteral("nothing")), false},
        {"empty", QString(), false},
    };
    std::vector<QUrl> opened;
    // Stands in for the real opener, so no file manager starts, and keeps the URLs for checking.
    dlg.setFolderOpener([&](const QUrl& u) { opened.push_back(u); });
    for (const auto& row : rows) {
        opened.clear();
        // The rule is tested twice for each row: directly through the static function, and then
        // through the button that has to obey it.
        EXPECT_EQ(frmOption::folderToOpen(row.path).has_value(), row.opens) << row.name;
        // Written without notifyChanged, so the click has to work from the store's path and not
        // from what the text box shows.
        store.Text2[1] = row.path;
        button(QStringLiteral("Command10_1"))->click();
        // Fatal, because the lines below read opened[0]. A path that is no folder has to lead to
        // no call at all.
        ASSERT_EQ(opened.size(), row.opens ? 1u : 0u) << row.name;
        if (row.opens) {
            EXPECT_TRUE(opened[0].isLocalFile()) << row.name;
            // Canonical paths drop a trailing separator and resolve symbolic links, so both folder
            // rows compare equal to the temporary directory even where that is reached through a
            // link.
            EXPECT_EQ(QDir(opened[0].toLocalFile()).canonicalPath(), QDir(dir.path()).canonicalPath()) << row.name;
        }
    }
}

// The settings file keeps paths in Shift_JIS: a path with a character it cannot hold is
// noted on the dialog the moment it is chosen or typed, and the note goes with the path.
TEST_F(OptionsDialog, PathsTheSettingsFileCannotKeepAreNotedAtOnce)
{
    QTemporaryDir dir;
    // Shift_JIS has no é but does hold the kanji in the file name, so the folder's accent is what
    // the note has to name.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("données")));
    const QString path = dir.filePath(QStringLiteral("données/発車.wav"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Shown for real because positions inside the dialog are compared further down.
    dlg.show();
    EXPECT_FALSE(shown(QStringLiteral("lblPathNote")));

    whenModal<QFileDialog>([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        fd->setDirectory(dir.filePath(QStringLiteral("données")));
        fd->selectFile(path);
        static_cast<QDialog*>(fd)->accept();
    });
    button(QStringLiteral("cmdSelectSound_7"))->click();
    ASSERT_EQ(store.txtSelectSound[7], path);   // used for this session as chosen
    ASSERT_TRUE(shown(QStringLiteral("lblPathNote")));
    const QString note = find<QLabel>(QStringLiteral("lblPathNote"))->text();
    EXPECT_TRUE(note.contains(QStringLiteral("「é」"))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("次の起動時には失われます"))) << note.toStdString();
    // The note stands on the dialog, clear of the pages and of OK.
    const QRect at = find(QStringLiteral("lblPathNote"))->geometry();
    // geometry() is measured in the parent's coordinates, so these comparisons rely on the note,
    // OK and the pages sitting directly on the dialog.
    EXPECT_TRUE(dlg.rect().contains(at));
    EXPECT_FALSE(at.intersects(find(QStringLiteral("Command4"))->geometry()));
    EXPECT_FALSE(at.intersects(find(QStringLiteral("pages"))->geometry()));

    // A second path adds its characters; a path put right takes its part away.
    find<QLineEdit>(QStringLiteral("Text2_0"))->setText(QStringLiteral("/home/ünter/運賃"));
    const QString both = find<QLabel>(QStringLiteral("lblPathNote"))->text();
    EXPECT_TRUE(both.contains(QStringLiteral("ü")) && both.contains(QStringLiteral("é"))) << both.toStdString();
    store.txtSelectSound[7].clear();
    find<QLineEdit>(QStringLiteral("txtSelectSound_7"))->clear();
    // Plain ASCII and kanji fit into Shift_JIS. With the sound path emptied as well, no offending
    // character is left and the note has to disappear.
    find<QLineEdit>(QStringLiteral("Text2_0"))->setText(QStringLiteral("/home/運転士/運賃"));
    EXPECT_FALSE(shown(QStringLiteral("lblPathNote")));
}
