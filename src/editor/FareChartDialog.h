#pragma once
// "運賃表で入力": the route's fares as the triangular chart operators publish, one row per stop
// where one gets off, one column per stop where one boarded (by its ticket number). It shows what
// the data columns hold and hands back only the cells the user changed.
#include <QDialog>
#include <QStringList>
#include <vector>

#include "editor/FareChart.h"

class QTableWidget;

class FareChartDialog : public QDialog {
    Q_OBJECT
public:
    FareChartDialog(const std::vector<StopRecord>& stops, QWidget* parent = nullptr);

    QTableWidget& grid() { return *grid_; }
    // The cells whose text differs from what they showed; false, naming the cell, when one of
    // them is not a fare.
    bool changedCells(std::vector<FareChart::Cell>& out, QString* error) const;

    // The column title of a boarding stop: "券<n>", or "券なし" when it issues no ticket.
    static QString columnTitle(const StopRecord& from);

    void accept() override;

private:
    QTableWidget* grid_ = nullptr;
    QStringList shown_;   // row-major, the text each editable cell showed
    int stops_ = 0;
};
