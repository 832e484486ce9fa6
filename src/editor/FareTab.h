#pragma once
// The fare tab of the editor: the panel preview with its zoom and settings, the stops table and
// the list of problems.
#include <QWidget>
#include <memory>

#include "editor/DocumentRows.h"

class EditTableView;
class PanelPreview;
class QComboBox;
class QLabel;
class QListWidget;
class QScrollArea;
class QSplitter;
class RouteDocument;
class ScrollClock;
class StopTableModel;
class TableActions;

class FareTab : public QWidget {
    Q_OBJECT
public:
    FareTab(RouteDocument& doc, ScrollClock* scrollClock, QWidget* parent = nullptr);
    ~FareTab() override;

    EditTableView& table() { return *table_; }
    StopTableModel& model() { return *model_; }
    TableActions& actions() { return *actions_; }
    PanelPreview& preview() { return *preview_; }
    QListWidget& problemList() { return *problems_; }
    QLabel& settingsLabel() { return *settingsLabel_; }
    QSplitter& splitter() { return *splitter_; }

    int zoom() const;
    // The preview at 1..4 times; its pane grows to show all of it, as far as the window allows.
    void setZoom(int zoom);

Q_SIGNALS:
    void settingsFileChosen(const QString& path);   // empty: the defaults

private:
    RouteDocument& doc_;
    StopRows rows_;
    StopTableModel* model_ = nullptr;
    EditTableView* table_ = nullptr;
    TableActions* actions_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    PanelPreview* preview_ = nullptr;
    QComboBox* zoomBox_ = nullptr;
    QLabel* settingsLabel_ = nullptr;
    QListWidget* problems_ = nullptr;
};
