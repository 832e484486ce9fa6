/*
 * Adapts the two editable tables of a RouteDocument to the one interface that the table actions
 * work on. An adapter holds just a reference, so it has no state to keep in step with the
 * document.
 */
#pragma once
// The route document's two tables as TableRows: its stops and its announcements.
#include "editor/TableRows.h"

class RouteDocument;

// Rows are stops, and changes belong to the fare undo stack.
class StopRows final : public TableRows {
public:
    explicit StopRows(RouteDocument& doc) : doc_(doc) {}
    int rowCount() const override;
    int columnCount() const override;
    QUndoStack& undoStack() override;
    QString copyBlock(int top, int left, int bottom, int right) const override;
    bool pasteBlock(int row, int column, const QString& tsv, QString* error) override;
    void insertRows(int row, int count) override;
    void removeRows(int row, int count) override;
    void duplicateRows(int row, int count) override;
    bool moveRows(int row, int count, int delta) override;
    void fillDown(int top, int left, int bottom, int right) override;
    void fillRight(int top, int left, int bottom, int right) override;

private:
    // Borrowed: the document must outlive the adapter and whatever actions use it.
    RouteDocument& doc_;
};

// Rows are announcements, with the tape undo stack. The two fill operations are not overridden, so
// those of the base class apply.
class AnnouncementRows final : public TableRows {
public:
    explicit AnnouncementRows(RouteDocument& doc) : doc_(doc) {}
    int rowCount() const override;
    int columnCount() const override;
    QUndoStack& undoStack() override;
    QString copyBlock(int top, int left, int bottom, int right) const override;
    bool pasteBlock(int row, int column, const QString& tsv, QString* error) override;
    void insertRows(int row, int count) override;
    void removeRows(int row, int count) override;
    void duplicateRows(int row, int count) override;
    bool moveRows(int row, int count, int delta) override;

private:
    RouteDocument& doc_;
};
