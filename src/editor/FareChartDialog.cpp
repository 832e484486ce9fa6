/*
 * Shows the fares in a grid and works out which cells were edited by comparing texts. The
 * constructor fills the cells and records the text of each editable one in shown_; changedCells
 * walks the grid in the same order to pair each cell with its old text. Disabled cells have no
 * entry in shown_, so both walks must skip the same ones. OK closes the dialog only when every
 * changed cell parses, and the caller then fetches the changes itself.
 */
#include "editor/FareChartDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableWidget>
#include <QVBoxLayout>

FareChartDialog::FareChartDialog(const std::vector<StopRecord>& stops, QWidget* parent)
    : QDialog(parent), stops_(int(stops.size()))
{
    setWindowTitle(QStringLiteral("運賃表で入力"));
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(QStringLiteral("行: 降りる停留所、列: 乗った停留所 (整理券番号)。「なし」は -1 (整理券なし)。"
                                           "変えたセルだけをその停留所の運賃の列に書き込みます。"
                                           "整理券番号のない停留所 (券なし) の列には書き込めません。"),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    const int n = stops_;
    // The last stop has no column, since nobody boards there to ride further. The bound keeps an
    // empty route from asking for -1 columns.
    grid_ = new QTableWidget(n, std::max(0, n - 1), this);
    QStringList rowTitles;
    QStringList columnTitles;
    for (int s = 0; s < n; ++s)
        rowTitles << QStringLiteral("%1 %2").arg(s + 1).arg(stops[std::size_t(s)].Chimei.left(40));
    for (int j = 0; j + 1 < n; ++j)
        columnTitles << columnTitle(stops[std::size_t(j)]);
    grid_->setVerticalHeaderLabels(rowTitles);
    grid_->setHorizontalHeaderLabels(columnTitles);
    // An upper bound, 6 cells for four stops; stops without a ticket make it fewer.
    shown_.reserve(n * (n - 1) / 2);
    for (int s = 0; s < n; ++s)
        for (int j = 0; j + 1 < n; ++j) {
            auto* item = new QTableWidgetItem;
            const int k = FareChart::ticketColumn(stops[std::size_t(j)]);
            // Editable cells lie below the diagonal, where boarding comes before getting off, in
            // columns whose stop issues a ticket.
            if (j < s && k > 0) {
                const QString text = FareChart::cellText(stops[std::size_t(s)].Data[std::size_t(k)]);
                item->setText(text);
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                shown_ << text;
            } else {
                // Having no flags is also the mark by which changedCells knows to skip a cell.
                item->setFlags(Qt::NoItemFlags);
                item->setBackground(QColor(0xE0, 0xE0, 0xE0));
                // Cells on or above the diagonal are grey because the trip does not exist, so only
                // those below it need the explanation.
                if (j < s)
                    item->setToolTip(QStringLiteral("この停留所は整理券を出さないので運賃を書き込む列がありません"));
            }
            grid_->setItem(s, j, item);
        }
    grid_->horizontalHeader()->setDefaultSectionSize(56);
    layout->addWidget(grid_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept is virtual, so OK runs the check in this class's override.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(900, 600);
    // The first fare cell, so that typing starts there.
    if (n >= 2 && grid_->item(1, 0)->flags() != Qt::NoItemFlags)
        grid_->setCurrentCell(1, 0);
}

QString FareChartDialog::columnTitle(const StopRecord& from)
{
    const int k = FareChart::ticketColumn(from);
    return k > 0 ? QStringLiteral("券%1").arg(k) : QStringLiteral("券なし");
}

bool FareChartDialog::changedCells(std::vector<FareChart::Cell>& out, QString* error) const
{
    out.clear();
    int i = 0;
    for (int s = 0; s < stops_; ++s)
        for (int j = 0; j < s; ++j) {
            const QTableWidgetItem* item = grid_->item(s, j);
            if (item->flags() == Qt::NoItemFlags)
                continue;
            // i moves only on editable cells. With four stops of which the second issues no
            // ticket, the order is (1,0), (2,0), (3,0), (3,2), so cell (3,2) is compared with
            // shown_[3].
            const QString& before = shown_.at(i++);
            // Compares text, not value: retyping "200" is no change, but "0200" over "200" is
            // reported with the value 200.
            if (item->text() == before)
                continue;
            std::int16_t value = 0;
            QString why;
            // Stops at the first bad cell. out then holds just the changes before it, so it is
            // complete only when the result is true.
            if (!FareChart::parseCellText(item->text(), value, &why)) {
                if (error)
                    *error = QStringLiteral("%1 行 %2 列 (%3): %4")
                                 .arg(s + 1).arg(j + 1).arg(grid_->horizontalHeaderItem(j)->text(), why);
                return false;
            }
            out.push_back({s, j, value});
        }
    return true;
}

void FareChartDialog::accept()
{
    // A cell still being typed in counts (its editor is the viewport's visible line edit).
    for (QLineEdit* editor : grid_->viewport()->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
        if (editor->isVisible() && grid_->currentItem())
            grid_->currentItem()->setText(editor->text());
    // This list serves only the check and is dropped.
    std::vector<FareChart::Cell> cells;
    QString error;
    if (!changedCells(cells, &error)) {
        QMessageBox::warning(this, windowTitle(), error);
        // Leaves the dialog open with the user's entries in place, so the named cell can be
        // corrected.
        return;
    }
    QDialog::accept();
}
