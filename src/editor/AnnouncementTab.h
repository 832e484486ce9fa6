#pragma once
// The announcements tab of the editor: their table with the same edit actions as the stops,
// buttons to add, remove and move rows, to make the standard lines and to listen to one.
#include <QWidget>

#include "editor/DocumentRows.h"

class AnnouncementModel;
class EditTableView;
class QPushButton;
class RouteDocument;
class TableActions;

class AnnouncementTab : public QWidget {
    Q_OBJECT
public:
    explicit AnnouncementTab(RouteDocument& doc, QWidget* parent = nullptr);
    ~AnnouncementTab() override;

    EditTableView& table() { return *table_; }
    TableActions& actions() { return *actions_; }
    AnnouncementModel& model() { return *model_; }
    // The row of the current cell, -1 when there is none.
    int currentRow() const;

Q_SIGNALS:
    void listenRequested(int row);
    void stopRequested();
    void makeRequested();

private:
    RouteDocument& doc_;
    AnnouncementRows rows_;
    AnnouncementModel* model_ = nullptr;
    EditTableView* table_ = nullptr;
    TableActions* actions_ = nullptr;
};
