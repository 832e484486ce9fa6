/*
 * Turns the table's selection into calls on TableRows, which makes the changes and supplies the
 * undo stack, and then moves the current cell to the result. Every action except copy() and
 * clear() first commits an open cell editor and gives up if that fails. selectedBlock() reduces
 * the selection to one rectangle. clear() and the two fills cut that rectangle into runs of shown
 * columns, and group the calls for several runs in one macro so that a single undo takes them all
 * back.
 */
#include "editor/TableActions.h"

#include <QApplication>
#include <QClipboard>
#include <QStringList>
#include <QUndoStack>
#include <algorithm>
#include <utility>
#include <vector>

#include "editor/EditTableView.h"
#include "editor/TableRows.h"

namespace {

// The runs of shown columns in left..right. A block can span columns the table hides (the
// data columns between the fares and the positions): clearing or filling it changes only
// what is shown selected.
std::vector<std::pair<int, int>> shownRuns(const EditTableView& view, int left, int right)
{
    std::vector<std::pair<int, int>> runs;
    for (int c = left; c <= right; ++c) {
        if (view.isColumnHidden(c))
            continue;
        // A run grows only while shown columns are adjacent: with column 9 hidden, 7..11 gives (7,
        // 8) and (10, 11).
        if (!runs.empty() && runs.back().second == c - 1)
            runs.back().second = c;
        else
            runs.emplace_back(c, c);
    }
    return runs;
}

} // namespace

TableActions::TableActions(EditTableView& view, TableRows& rows, QObject* parent)
    : QObject(parent), view_(view), rows_(rows)
{
}

TableActions::Block TableActions::selectedBlock() const
{
    Block b;
    const QModelIndexList sel = view_.selectionModel()->selectedIndexes();
    // With nothing selected the current cell stands in as a block of one. Without a current cell
    // either, the default Block is returned, whose bottom of -1 lies above its top of 0, so
    // valid() is false.
    if (sel.isEmpty()) {
        const QModelIndex cur = view_.currentIndex();
        if (cur.isValid())
            b = {cur.row(), cur.column(), cur.row(), cur.column()};
        return b;
    }
    b = {sel.first().row(), sel.first().column(), sel.first().row(), sel.first().column()};
    // The indexes come in no promised order, so all of them are compared. Scattered cells give the
    // rectangle around them: (2, 1) and (5, 3) become rows 2..5, columns 1..3, including cells
    // that were not selected.
    for (const QModelIndex& i : sel) {
        b.top = std::min(b.top, i.row());
        b.bottom = std::max(b.bottom, i.row());
        b.left = std::min(b.left, i.column());
        b.right = std::max(b.right, i.column());
    }
    return b;
}

void TableActions::goTo(int row, int column)
{
    // std::clamp needs an upper bound no lower than the lower one, so an empty table is not
    // clamped at all; the view still gets the focus.
    const int n = rows_.rowCount();
    if (n > 0) {
        row = std::clamp(row, 0, n - 1);
        column = std::clamp(column, 0, rows_.columnCount() - 1);
        view_.setCurrentIndex(view_.model()->index(row, column));
    }
    view_.setFocus();
}

void TableActions::copy()
{
    const Block b = selectedBlock();
    if (b.valid())
        QApplication::clipboard()->setText(rows_.copyBlock(b.top, b.left, b.bottom, b.right));
}

void TableActions::paste()
{
    if (!view_.commitOpenEditor())
        return;
    const QModelIndex cur = view_.currentIndex();
    const Block b = selectedBlock();
    // Without a block there is no current cell either and cur.row() is -1, so the paste starts at
    // (0, 0). This is how an empty table is filled, as pasteBlock() adds the rows it needs.
    const int row = b.valid() ? b.top : std::max(0, cur.row());
    const int column = b.valid() ? b.left : std::max(0, cur.column());
    QString error;
    // A refused paste leaves the table and the current cell as they were; it is reported only when
    // pasteBlock() gives a reason.
    if (!rows_.pasteBlock(row, column, QApplication::clipboard()->text(), &error)) {
        if (!error.isEmpty())
            Q_EMIT refused(QStringLiteral("貼り付けられません: %1").arg(error));
        return;
    }
    goTo(row, column);
}

void TableActions::clear()
{
    const Block b = selectedBlock();
    if (!b.valid())
        return;
    const auto runs = shownRuns(view_, b.left, b.right);
    if (runs.size() > 1)
        rows_.undoStack().beginMacro(QStringLiteral("消去"));
    for (const auto& [left, right] : runs) {
        // One line each, each ended: a single column's lines are empty.
        QString lines;
        // Clearing is a paste of empty cells: columns 3..5 over two rows give two lines of two
        // tabs each.
        for (int r = b.top; r <= b.bottom; ++r)
            lines += QStringList(right - left + 1, QString()).join(u'\t') + u'\n';
        // pasteBlock() is all or nothing for one run only: a refused run is reported and the
        // others are still cleared.
        QString error;
        if (!rows_.pasteBlock(b.top, left, lines, &error) && !error.isEmpty())
            Q_EMIT refused(error);
    }
    if (runs.size() > 1)
        rows_.undoStack().endMacro();
}

void TableActions::insertRow()
{
    if (!view_.commitOpenEditor())
        return;
    const QModelIndex cur = view_.currentIndex();
    // The new row takes the current row's index; with no current cell it goes at the end.
    const int row = cur.isValid() ? cur.row() : rows_.rowCount();
    rows_.insertRows(row, 1);
    goTo(row, 0);
}

void TableActions::addRowAtEnd()
{
    if (!view_.commitOpenEditor())
        return;
    const int row = rows_.rowCount();
    rows_.insertRows(row, 1);
    goTo(row, 0);
}

void TableActions::removeRows()
{
    if (!view_.commitOpenEditor())
        return;
    const Block b = selectedBlock();
    if (!b.valid())
        return;
    // Whole rows go, however few columns are selected. goTo() clamps afterwards: removing rows 8
    // and 9 of ten asks for row 8 and lands on row 7, the new last one.
    rows_.removeRows(b.top, b.bottom - b.top + 1);
    goTo(b.top, std::max(0, b.left));
}

void TableActions::duplicateRows()
{
    if (!view_.commitOpenEditor())
        return;
    const Block b = selectedBlock();
    if (!b.valid())
        return;
    const int count = b.bottom - b.top + 1;
    rows_.duplicateRows(b.top, count);
    // The current cell goes to the first row after the original block: for rows 2..4 that is row
    // 5.
    goTo(b.top + count, b.left);
}

void TableActions::moveRows(int delta)
{
    if (!view_.commitOpenEditor())
        return;
    const Block b = selectedBlock();
    if (!b.valid())
        return;
    const int count = b.bottom - b.top + 1;
    // A move that would leave the table ends here, with the selection untouched.
    if (!rows_.moveRows(b.top, count, delta))
        return;
    // The selection is put back on the moved rows, so that repeating the action carries the same
    // rows on. The current index is set first because that changes the selection; select() then
    // restores the full block.
    const QModelIndex tl = view_.model()->index(b.top + delta, b.left);
    const QModelIndex br = view_.model()->index(b.bottom + delta, b.right);
    view_.setCurrentIndex(tl);
    view_.selectionModel()->select(QItemSelection(tl, br), QItemSelectionModel::ClearAndSelect);
    view_.setFocus();
}

void TableActions::fillDown()
{
    if (!view_.commitOpenEditor())
        return;
    const Block b = selectedBlock();
    if (!b.valid())
        return;
    const auto runs = shownRuns(view_, b.left, b.right);
    if (runs.size() > 1)
        rows_.undoStack().beginMacro(QStringLiteral("下へコピー"));
    for (const auto& [left, right] : runs)
        rows_.fillDown(b.top, left, b.bottom, right);
    if (runs.size() > 1)
        rows_.undoStack().endMacro();
}

void TableActions::fillRight()
{
    if (!view_.commitOpenEditor())
        return;
    const Block b = selectedBlock();
    if (!b.valid())
        return;
    const auto runs = shownRuns(view_, b.left, b.right);
    if (runs.size() <= 1) {
        rows_.fillRight(b.top, b.left, b.bottom, b.right);
        return;
    }
    rows_.undoStack().beginMacro(QStringLiteral("右へコピー"));
    if (runs.front().second > b.left)
        rows_.fillRight(b.top, b.left, b.bottom, runs.front().second);
    // Past hidden columns the first column goes into each shown cell; a cell that cannot take
    // it (a name into a number) keeps what it holds.
    for (int r = b.top; r <= b.bottom; ++r) {
        // The first cell is fetched once per row as text and pasted cell by cell, so one refusal
        // affects that cell alone. The null error keeps refusals silent.
        const QString first = rows_.copyBlock(r, b.left, r, b.left);
        for (std::size_t i = 1; i < runs.size(); ++i)
            for (int c = runs[i].first; c <= runs[i].second; ++c)
                rows_.pasteBlock(r, c, first, nullptr);
    }
    rows_.undoStack().endMacro();
}
