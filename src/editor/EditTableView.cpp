/*
 * Gives a QTableView the habits of a spreadsheet: Enter moves down, typing starts an edit, an open
 * cell can be committed on demand, and the current cell survives a model reset. A commit clears
 * rejected_, writes the text and then looks whether noteRejected was called meanwhile. The model's
 * refusal signal must therefore be connected directly, not queued.
 */
#include "editor/EditTableView.h"

#include <QKeyEvent>

EditTableView::EditTableView(QWidget* parent) : QTableView(parent)
{
    // A contiguous selection is one rectangle, which the block operations need for their top,
    // left, bottom and right.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
}

QWidget* EditTableView::openEditor() const
{
    if (state() != QAbstractItemView::EditingState)
        return nullptr;
    // The cell editor is the viewport's one visible child widget (whether or not the window is active).
    for (QWidget* w : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            return w;
    return nullptr;
}

bool EditTableView::commitOpenEditor()
{
    QWidget* editor = openEditor();
    if (!editor)
        return true;
    rejected_ = false;
    commitData(editor);
    // A refused text keeps its editor open, so nothing typed is lost.
    if (rejected_)
        return false;
    // NoHint keeps the current cell where it is; SubmitModelCache would move it down as Enter
    // does.
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    setFocus();
    return true;
}

void EditTableView::setModel(QAbstractItemModel* model)
{
    // Cuts the old model off from this view, so that its later resets cannot overwrite the kept
    // cell.
    if (QAbstractItemModel* old = this->model())
        old->disconnect(this);
    QTableView::setModel(model);
    if (!model)
        return;
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Without a current cell both become -1, and the reset then restores nothing.
        keptRow_ = currentIndex().row();
        keptColumn_ = currentIndex().column();
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        const int rows = this->model()->rowCount();
        if (keptRow_ < 0 || rows == 0)
            return;
        // The row is held inside a table that shrank: row 9 kept and 5 rows left gives row 4.
        const QModelIndex index = this->model()->index(std::min(keptRow_, rows - 1), std::max(0, keptColumn_));
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    });
}

void EditTableView::moveDown()
{
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && cur.row() + 1 < model()->rowCount())
        setCurrentIndex(model()->index(cur.row() + 1, cur.column()));
}

void EditTableView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState
        && event->modifiers() == Qt::NoModifier) {
        moveDown();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void EditTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Enter in a cell commits it (the delegate does that first) and moves down, as a spreadsheet does.
    const bool down = hint == QAbstractItemDelegate::SubmitModelCache;
    // The base class gets NoHint in place of the submit hint, so the move down happens once, here,
    // after the editor has closed.
    QTableView::closeEditor(editor, down ? QAbstractItemDelegate::NoHint : hint);
    if (down)
        moveDown();
}
