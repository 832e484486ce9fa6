/*
 * Drives the common dialogs without a user and checks what they hand back. Apart from the
 * conversions tested directly, a test first registers a handler with whenModal, then makes the
 * call that opens the dialog; the handler inspects the dialog, fills it in and accepts or rejects
 * it, which lets the call return. The choosers are run both ways, so that a cancelled dialog is
 * seen to return nothing or leave the caller's values alone.
 */
#include "WhenModal.h"
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <type_traits>

#include "platform/CommonDialogs.h"
#include "platform/QeltRes.h"

namespace {


// The filter strings separate description and pattern with NUL, and a second NUL in a row ends the
// list.
QString nul() { return QString(QChar(u'\0')); }

} // namespace

// Qt takes the patterns from the last parentheses of a name filter, so the pattern is appended
// even where the description already shows it. Semicolons become spaces: "*.bmp;*.gif" turns into
// "(*.bmp *.gif)". A pair without the closing NUL still counts, while one with an empty pattern is
// dropped.
TEST(CommonDialogs, FilterPairsBecomeQtNameFilters)
{
    const struct {
        const char* name;
        QString filter;
        QStringList expected;
    } rows[] = {
        {"sound chooser",
         QStringLiteral("Waveサウンド(*.wav)") + nul() + QStringLiteral("*.wav") + nul() +
             QStringLiteral("MP3サウンド(*.mp3)") + nul() + QStringLiteral("*.mp3") + nul() +
             QStringLiteral("MIDIシーケンス(*.mid)") + nul() + QStringLiteral("*.mid") + nul() + nul(),
         {QStringLiteral("Waveサウンド(*.wav) (*.wav)"), QStringLiteral("MP3サウンド(*.mp3) (*.mp3)"),
          QStringLiteral("MIDIシーケンス(*.mid) (*.mid)")}},
        {"plug-in", QStringLiteral("整理券プラグイン(*.4SP)") + nul() + QStringLiteral("*.4SP") + nul() + nul(),
         {QStringLiteral("整理券プラグイン(*.4SP) (*.4SP)")}},
        {"pattern list", QStringLiteral("画像") + nul() + QStringLiteral("*.bmp;*.gif") + nul() + nul(),
         {QStringLiteral("画像 (*.bmp *.gif)")}},
        {"no closing NUL", QStringLiteral("a") + nul() + QStringLiteral("*.a"), {QStringLiteral("a (*.a)")}},
        {"description without pattern", QStringLiteral("a") + nul() + nul() + nul(), {}},
        {"empty", QString(), {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CommonDialogs::nameFilters(row.filter), row.expected) << row.name;
}

TEST(CommonDialogs, CustomColoursMapSixteenEntriesAndKeepTheSeventeenth)
{
    CustomColourTable table{};
    // Every entry gets a different colour, such as (30, 252, 3) for entry 3, so a shifted index or
    // swapped channels would show.
    for (int i = 0; i < 17; ++i)
        table[std::size_t(i)] = rgb(i * 10, 255 - i, i);
    CommonDialogs::toColourDialog(table);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(fromQColor(QColorDialog::customColor(i)), table[std::size_t(i)]) << i;

    // QColorDialog keeps its custom colours in static storage shared by all instances, so this
    // stands for a user's edit. The table read back starts zeroed except for its seventeenth
    // entry, which has no slot among the sixteen and must keep its value.
    QColorDialog::setCustomColor(3, QColor(1, 2, 3));
    CustomColourTable back{};
    back[16] = 0x123456;
    CommonDialogs::fromColourDialog(back);
    EXPECT_EQ(back[3], rgb(1, 2, 3));
    EXPECT_EQ(back[15], table[15]);
    EXPECT_EQ(back[16], 0x123456u);
}

TEST(CommonDialogs, ColourChooserSetsTheColourOnlyOnOk)
{
    CustomColourTable table{};
    table[16] = 0xABCDEF;
    // The lowest byte is red, so the dialog must open on QColor(255, 0, 0); reading the value as
    // 0xRRGGBB would give blue.
    OleColor colour = 0x0000FF;   // red

    QColor seenAtStart;
    // The handler has to be registered before KespChooseColor, which does not return until the
    // dialog is closed.
    whenModal<QColorDialog>([&](QWidget* w) {
        auto* dlg = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        seenAtStart = dlg->currentColor();
        auto* box = dlg->findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));
        EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
        // A custom colour changed while the dialog is open must reach entry 0 of the caller's
        // table after OK.
        QColorDialog::setCustomColor(0, QColor(9, 9, 9));
        dlg->setCurrentColor(QColor(0, 128, 255));
        dlg->accept();
    });
    EXPECT_EQ(KespChooseColor(nullptr, colour, table), 1);
    EXPECT_EQ(seenAtStart, QColor(255, 0, 0));
    EXPECT_EQ(colour, rgb(0, 128, 255));
    EXPECT_EQ(table[0], rgb(9, 9, 9));
    EXPECT_EQ(table[16], 0xABCDEFu);

    // Green is selected before the rejection, so the colour left from the first run, (0, 128,
    // 255), shows that a cancelled choice is not copied out.
    whenModal<QColorDialog>([](QWidget* w) {
        static_cast<QColorDialog*>(w)->setCurrentColor(Qt::green);
        static_cast<QDialog*>(w)->reject();
    });
    EXPECT_EQ(KespChooseColor(nullptr, colour, table), 0);
    EXPECT_EQ(colour, rgb(0, 128, 255));
}

TEST(CommonDialogs, DateChooserFillsTheRecordOnlyWhenConfirmed)
{
    PickDate date{};
    whenModal([](QWidget* w) {
        auto* cal = w->findChild<QCalendarWidget*>();
        ASSERT_NE(cal, nullptr);
        cal->setSelectedDate(QDate(2009, 2, 8));
        auto* box = w->findChild<QDialogButtonBox*>();
        EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
        static_cast<QDialog*>(w)->accept();
    });
    EXPECT_NE(Call_dlg111(nullptr, date), 0);
    EXPECT_EQ(date.wYear, 2009);
    EXPECT_EQ(date.wMonth, 2);
    EXPECT_EQ(date.wDay, 8);
    // QDate::dayOfWeek gives 7 for Sunday, whereas this record counts Sunday as 0.
    EXPECT_EQ(date.wDayOfWeek, 0);   // a Sunday

    // The zeroed record makes a stray write visible: 2001-01-01 is selected, yet year and day must
    // still be 0 after the rejection.
    PickDate untouched{};
    whenModal([](QWidget* w) {
        w->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2001, 1, 1));
        static_cast<QDialog*>(w)->reject();
    });
    EXPECT_EQ(Call_dlg111(nullptr, untouched), 0);
    EXPECT_EQ(untouched.wYear, 0);
    EXPECT_EQ(untouched.wDay, 0);
}

TEST(CommonDialogs, FileChooserReturnsTheChosenFileOrNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("発車.wav"));
    // The file is created empty because the dialog only has to find and select it, not read it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString filter = QStringLiteral("Waveサウンド(*.wav)") + nul() + QStringLiteral("*.wav") + nul() + nul();

    QStringList filtersSeen;
    QString titleSeen;
    whenModal<QFileDialog>([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        filtersSeen = dlg->nameFilters();
        titleSeen = dlg->windowTitle();
        dlg->setDirectory(dir.path());
        dlg->selectFile(path);
        // QFileDialog declares accept as protected, so the call goes through QDialog, where it is
        // public; being virtual, it still runs the file dialog's own version.
        static_cast<QDialog*>(dlg)->accept();
    });
    EXPECT_EQ(KespFileDlg(nullptr, 0, filter, QString(), QStringLiteral("サウンドの選択")), path);
    EXPECT_EQ(filtersSeen, QStringList{QStringLiteral("Waveサウンド(*.wav) (*.wav)")});
    EXPECT_EQ(titleSeen, QStringLiteral("サウンドの選択"));

    whenModal<QFileDialog>([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_TRUE(KespFileDlg(nullptr, 0, filter, QString(), QStringLiteral("t")).isEmpty());
}

TEST(CommonDialogs, FolderChooserReturnsTheFolderOrNothing)
{
    QTemporaryDir dir;
    whenModal<QFileDialog>([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("フォルダーを選択してください"));
        dlg->setDirectory(dir.path());
        dlg->selectFile(dir.path());
        static_cast<QDialog*>(dlg)->accept();
    });
    const QString chosen = KespFolderDlg(nullptr, QStringLiteral("フォルダーを選択してください"));
    // Canonical paths are compared because the temporary directory may be reached through a
    // symbolic link, which would make equal folders differ as text.
    EXPECT_EQ(QDir(chosen).canonicalPath(), QDir(dir.path()).canonicalPath());

    whenModal<QFileDialog>([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_TRUE(KespFolderDlg(nullptr, QStringLiteral("t")).isEmpty());
}

// The text arrives with CR LF line ends and is shown with plain line feeds. One line end is also
// dropped from the end: the two closing CR LF pairs leave a single line feed in the label.
TEST(CommonDialogs, TextBoxShowsTheLinesWithAnOkButton)
{
    QString shown;
    QString okText;
    whenModal([&](QWidget* w) {
        shown = w->findChild<QLabel*>(QStringLiteral("text"))->text();
        okText = w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->text();
        static_cast<QDialog*>(w)->accept();
    });
    Call_dlg110(nullptr, 1, QStringLiteral("型番：FD-630\r\nバージョン：4.0.12\r\n\r\n"));
    EXPECT_EQ(shown, QStringLiteral("型番：FD-630\nバージョン：4.0.12\n"));
    EXPECT_EQ(okText, QStringLiteral("OK"));
}
