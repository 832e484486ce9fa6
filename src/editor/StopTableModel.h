#pragma once
// The route's stops as a table: 停名, 整理券番号, data columns 1..150 (運賃1..運賃6 first), 緯度, 経度.
#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

class RouteDocument;

class StopTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit StopTableModel(RouteDocument& doc, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static QString columnTitle(int column);

Q_SIGNALS:
    // A cell edit the column cannot take; nothing changed.
    void editRejected(const QString& why);

private:
    void refreshProblems(int top, int bottom);
    // The positions are checked as a whole: one stop's position bears on the next.
    void refreshPositionProblems();

    static constexpr int kShownNameLength = 200;

    RouteDocument& doc_;
    // Per stop: 0 none, 1 warning, 2 error, with the texts for the tool tip.
    std::vector<int> nameLevel_;
    std::vector<QString> nameTips_;
    // Per stop: the ticket and fare cells (bits 1..7 by column) that have a problem.
    std::vector<std::uint8_t> cellMarks_;
    // Per stop: the position cells (bit 0 緯度, bit 1 経度) that have a problem, and its texts.
    std::vector<std::uint8_t> positionMarks_;
    std::vector<QString> positionTips_;
};
