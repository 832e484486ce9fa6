#include "editor/TableActions.h"

#include <QApplication>
#include <QClipboard>
#include <QStringList>
#include <algorithm>

#include "editor/EditTableView.h"
#include "editor/TableRows.h"

TableActions::TableActions(EditTableView& view, TableRows& rows, QObject* parent)
    : QObject(parent), view_(view), rows_(rows)
{
}

TableActions::Block TableActions::selectedBlock() const
{
    Block b;
    const QModelIndexList sel = view_.selectionModel()->selectedIndexes();
    if (sel.isEmpty()) {
        const QModelIndex cur = view_.currentIndex();
        if (cur.isValid())
            b = {cur.row(), cur.column(), cur.row(), cur.column()};
        return b;
    }
    b = {sel.first().row(), sel.first().column(), sel.first().row(), sel.first().column()};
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
    const int row = b.valid() ? b.top : std::max(0, cur.row());
    const int column = b.valid() ? b.left : std::max(0, cur.column());
    QString error;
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
    QStringList lines;
    for (int r = b.top; r <= b.bottom; ++r)
        lines << QStringList(b.right - b.left + 1, QString()).join(u'\t');
    QString error;
    if (!rows_.pasteBlock(b.top, b.left, lines.join(u'\n'), &error) && !error.isEmpty())
        Q_EMIT refused(error);
}

void TableActions::insertRow()
{
    if (!view_.commitOpenEditor())
        return;
    const QModelIndex cur = view_.currentIndex();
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
    if (!rows_.moveRows(b.top, count, delta))
        return;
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
    if (b.valid())
        rows_.fillDown(b.top, b.left, b.bottom, b.right);
}

void TableActions::fillRight()
{
    if (!view_.commitOpenEditor())
        return;
    const Block b = selectedBlock();
    if (b.valid())
        rows_.fillRight(b.top, b.left, b.bottom, b.right);
}
