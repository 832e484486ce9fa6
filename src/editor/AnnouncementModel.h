/*
 * Declares the Qt table model through which views show and edit a route's announcements, with
 * refused input reported by a signal.
 */
#pragma once
// The route's announcements as a table: 文, ステップ, サウンド.
#include <QAbstractTableModel>

class RouteDocument;

class AnnouncementModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit AnnouncementModel(RouteDocument& doc, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    void editRejected(const QString& why);

private:
    // Borrowed, so the document must outlive the model.
    RouteDocument& doc_;
    // The row count last announced to the views; an equal count later means a repaint is enough.
    int shownRows_ = 0;
};
