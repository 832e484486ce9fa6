/*
 * Shows the program's modal dialogs (a text box, a calendar, file and folder choosers, a colour
 * chooser) built from Qt widgets with Japanese labels. Each function builds its dialog on the
 * stack, runs it with exec() and hands back the choice. The calendar and colour functions return 1
 * with the caller's value updated, or 0 with the date or colour untouched; the file and folder
 * functions return an empty string on cancel. The helpers in CommonDialogs convert filters, custom
 * colours and dates between the callers' forms and Qt's.
 */
#include "platform/CommonDialogs.h"

#include <QCalendarWidget>
#include <QColorDialog>
#include <QDate>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kOk = QStringLiteral("OK");
const QString kCancel = QStringLiteral("キャンセル");

void japaneseButtons(QDialogButtonBox* box)
{
    if (!box)
        return;
    // button() gives null for a button the box doesn't have, so the same helper serves boxes with
    // OK alone and with both.
    if (QPushButton* ok = box->button(QDialogButtonBox::Ok))
        ok->setText(kOk);
    if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel))
        cancel->setText(kCancel);
}

void japaneseFileDialogTexts(QFileDialog& dlg, const QString& accept)
{
    dlg.setLabelText(QFileDialog::LookIn, QStringLiteral("ファイルの場所："));
    dlg.setLabelText(QFileDialog::FileName, QStringLiteral("ファイル名："));
    dlg.setLabelText(QFileDialog::FileType, QStringLiteral("ファイルの種類："));
    dlg.setLabelText(QFileDialog::Accept, accept);
    dlg.setLabelText(QFileDialog::Reject, kCancel);
}

// A list or a calendar shows the focus only on its current cell, when it has one, and
// that faintly, and so does a flat tool button: a frame in the colour of the style's focus
// outline shows which one takes the keys. A view without a frame of its own gets a clear
// one to change. (A pressed-in tool button shows the focus itself.)
const QString kFocusedViewFrame =
    QStringLiteral("QAbstractItemView:focus { border: 1px solid #26709E; }"
                   "QToolButton:focus:!checked { border: 1px solid #26709E; border-radius: 2px; }");
// The border is one pixel wide with or without the focus and only its colour changes, so the cells
// don't shift when the focus arrives.
const QString kFocusedFramelessView =
    QStringLiteral("QAbstractItemView { border: 1px solid transparent; } QAbstractItemView:focus { border-color: #26709E; }");

} // namespace

namespace CommonDialogs {

QStringList nameFilters(const QString& filter)
{
    // The filter is a run of description and pattern pairs divided by NULs, so the string must
    // carry them inside its length. Empty parts are kept by the split, which keeps the pairs in
    // step. "画像", "*.bmp;*.gif" and the closing NUL give "画像 (*.bmp *.gif)".
    QStringList parts = filter.split(QChar(u'\0'));
    QStringList out;
    // Stepping by two with i + 1 checked drops a last part that has no partner.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        QString patterns = parts[i + 1].trimmed();
        if (description.isEmpty() && patterns.isEmpty())
            break;   // the closing NUL
        // A description without patterns is passed over, and the pairs after it are still read.
        if (patterns.isEmpty())
            continue;
        // Qt wants the patterns inside the brackets separated by spaces, not semicolons;
        // simplified() then folds runs of spaces into one.
        patterns.replace(u';', u' ');
        out << QStringLiteral("%1 (%2)").arg(description, patterns.simplified());
    }
    return out;
}

void toColourDialog(const CustomColourTable& table)
{
    for (int i = 0; i < kQtCustomColours; ++i)
        QColorDialog::setCustomColor(i, toQColor(table[std::size_t(i)]));
}

void fromColourDialog(CustomColourTable& table)
{
    // Only the first kQtCustomColours entries are written; whatever the table holds beyond them
    // stays as it was.
    for (int i = 0; i < kQtCustomColours; ++i)
        table[std::size_t(i)] = fromQColor(QColorDialog::customColor(i));
}

void fillPickDate(PickDate& date, int year, int month, int day, int isoDayOfWeek)
{
    date.wYear = std::int16_t(year);
    date.wMonth = std::int16_t(month);
    date.wDay = std::int16_t(day);
    // ISO days run from Monday 1 to Sunday 7; the remainder turns Sunday into 0 and leaves the
    // others as they are.
    date.wDayOfWeek = std::int16_t(isoDayOfWeek % 7);
}

} // namespace CommonDialogs

std::int32_t Call_dlg110(QWidget* owner, std::int32_t kind, const QString& text)
{
    QDialog dlg(owner);
    dlg.setObjectName(QStringLiteral("dlg110"));
    dlg.setWindowTitle(kind == 1 ? QStringLiteral("バージョン情報") : QString());
    // With CustomizeWindowHint the window gets just the hints listed, here a title bar and a close
    // button.
    dlg.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(&dlg);
    QString shown = text;
    // Line ends are unified first, so the check below catches a final CR LF as well as a lone LF.
    // Just one is removed, to spare the label an empty last line; further blank lines stay.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (shown.endsWith(u'\n'))
        shown.chop(1);
    auto* label = new QLabel(shown, &dlg);
    label->setObjectName(QStringLiteral("text"));
    // Left to itself, QLabel guesses whether a text is rich text and could take angle brackets in
    // it for markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dlg);
    japaneseButtons(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    layout->addWidget(buttons);
    // The result of exec() isn't used: OK, Escape and the close button all end in 1.
    dlg.exec();
    return 1;
}

std::int32_t Call_dlg111(QWidget* owner, PickDate& date)
{
    QDialog dlg(owner);
    dlg.setObjectName(QStringLiteral("dlg111"));
    dlg.setWindowTitle(QStringLiteral("日付の選択"));
    auto* layout = new QVBoxLayout(&dlg);
    auto* calendar = new QCalendarWidget(&dlg);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    const QDate given(date.wYear, date.wMonth, date.wDay);
    // A date that doesn't exist, such as month 0 or 30 February, opens the calendar on today
    // instead.
    calendar->setSelectedDate(given.isValid() ? given : QDate::currentDate());
    calendar->setStyleSheet(kFocusedFramelessView);
    layout->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    japaneseButtons(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    // Enter or a double click on a day takes it at once, like OK.
    QObject::connect(calendar, &QCalendarWidget::activated, &dlg, &QDialog::accept);
    layout->addWidget(buttons);
    if (dlg.exec() != QDialog::Accepted)
        return 0;
    const QDate d = calendar->selectedDate();
    // Reached after acceptance only, so a cancelled dialog leaves the caller's date as it was,
    // even an invalid one.
    CommonDialogs::fillPickDate(date, d.year(), d.month(), d.day(), d.dayOfWeek());
    return 1;
}

QString KespFileDlg(QWidget* owner, std::int32_t /*flags*/, const QString& filter, const QString& initialPath,
                    const QString& title)
{
    QFileDialog dlg(owner, title, initialPath);
    dlg.setObjectName(QStringLiteral("KespFileDlg"));
    dlg.setStyleSheet(kFocusedViewFrame);
    // The style sheet works on Qt's own widgets and would not reach a dialog of the platform.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    // The descriptions already name their patterns.
    dlg.setOption(QFileDialog::HideNameFilterDetails);
    // The user can accept only a single file that already exists.
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList filters = CommonDialogs::nameFilters(filter);
    // With no usable filter Qt's default stays, which shows all files.
    if (!filters.isEmpty())
        dlg.setNameFilters(filters);
    japaneseFileDialogTexts(dlg, QStringLiteral("開く"));
    if (dlg.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dlg.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

QString KespFolderDlg(QWidget* owner, const QString& title)
{
    QFileDialog dlg(owner, title);
    dlg.setObjectName(QStringLiteral("KespFolderDlg"));
    dlg.setStyleSheet(kFocusedViewFrame);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    dlg.setFileMode(QFileDialog::Directory);
    japaneseFileDialogTexts(dlg, kOk);
    // Must follow japaneseFileDialogTexts, which labels the same field as a file name.
    dlg.setLabelText(QFileDialog::FileName, QStringLiteral("フォルダー："));
    if (dlg.exec() != QDialog::Accepted)
        return {};
    const QStringList dirs = dlg.selectedFiles();
    return dirs.isEmpty() ? QString() : dirs.first();
}

std::int32_t KespChooseColor(QWidget* owner, OleColor& colour, CustomColourTable& customColours)
{
    // Qt keeps the custom colours for the whole application, not per dialog, so the caller's table
    // is loaded before the dialog is built and read back once it has closed.
    CommonDialogs::toColourDialog(customColours);
    QColorDialog dlg(toQColor(colour), owner);
    dlg.setObjectName(QStringLiteral("KespChooseColor"));
    dlg.setWindowTitle(QStringLiteral("色の設定"));
    dlg.setOption(QColorDialog::DontUseNativeDialog);
    // The button box belongs to the dialog's inner widgets and is looked up by type;
    // japaneseButtons does nothing if none is found.
    japaneseButtons(dlg.findChild<QDialogButtonBox*>());
    const bool ok = dlg.exec() == QDialog::Accepted;
    // Custom colours the user added stay, even when the choice is cancelled.
    CommonDialogs::fromColourDialog(customColours);
    if (!ok)
        return 0;
    // The caller's colour changes only here, after OK, unlike the custom colours above.
    colour = fromQColor(dlg.selectedColor());
    return 1;
}
