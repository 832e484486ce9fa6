#pragma once
// What the editor's tables have in common: rows of cells that are copied and pasted as
// tab-separated text, inserted, removed, duplicated and moved, every change an undo step.
// The stops and the announcements each implement it; TableActions drives either.
#include <QString>

class QUndoStack;

class TableRows {
public:
    virtual ~TableRows() = default;

    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    virtual QUndoStack& undoStack() = 0;

    // Tab-separated rows, one line each.
    virtual QString copyBlock(int top, int left, int bottom, int right) const = 0;
    // From (row, column), adding rows at the end as needed. All or nothing: false, with the first
    // cell that does not fit named in error.
    virtual bool pasteBlock(int row, int column, const QString& tsv, QString* error) = 0;
    virtual void insertRows(int row, int count) = 0;
    virtual void removeRows(int row, int count) = 0;
    virtual void duplicateRows(int row, int count) = 0;
    // False when the move would leave the table.
    virtual bool moveRows(int row, int count, int delta) = 0;
    // The first row (column) of the block copied into the others; tables without it do nothing.
    virtual void fillDown(int, int, int, int) {}
    virtual void fillRight(int, int, int, int) {}
};
