#pragma once
// The edit actions of one editor table, on its selection: copy and paste as tab-separated text,
// clear, insert, add at the end, remove, duplicate, move up and down, fill down and right. The
// current cell follows each change, and the keyboard focus stays in the table.
#include <QObject>

class EditTableView;
class TableRows;

class TableActions : public QObject {
    Q_OBJECT
public:
    TableActions(EditTableView& view, TableRows& rows, QObject* parent = nullptr);

    struct Block {
        int top = 0, left = 0, bottom = -1, right = -1;
        bool valid() const { return bottom >= top && right >= left; }
    };
    Block selectedBlock() const;

    void copy();
    void paste();
    void clear();
    void insertRow();
    void addRowAtEnd();
    void removeRows();
    void duplicateRows();
    void moveRows(int delta);
    void fillDown();
    void fillRight();

    // Makes (row, column) current, within the table, and gives the table the focus.
    void goTo(int row, int column);

    EditTableView& view() { return view_; }
    TableRows& rows() { return rows_; }

Q_SIGNALS:
    // Something the user should read (a paste that does not fit).
    void refused(const QString& text);

private:
    EditTableView& view_;
    TableRows& rows_;
};
