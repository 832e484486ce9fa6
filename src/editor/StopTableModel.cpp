/*
 * Presents the route document as an editable Qt table, one row per stop, and colours the cells
 * that have problems. Cell values are read from the document on demand, while the results of its
 * checks are cached per row so that painting does not run them again. Edits go to the document,
 * whose change signals refresh the caches and then notify the views. The caches are indexed by row
 * without a bounds check, so they must match the stop count before a view asks for data.
 */
#include "editor/StopTableModel.h"

#include <QBrush>
#include <QColor>

#include "editor/RouteDocument.h"

StopTableModel::StopTableModel(RouteDocument& doc, QObject* parent) : QAbstractTableModel(parent), doc_(doc)
{
    refreshProblems(0, doc_.stopCount() - 1);
    refreshPositionProblems();
    // The caches are rebuilt inside the reset, because views query rows again once it ends and
    // would otherwise index vectors sized for the old stop count.
    connect(&doc_, &RouteDocument::stopsReset, this, [this] {
        beginResetModel();
        refreshProblems(0, doc_.stopCount() - 1);
        refreshPositionProblems();
        endResetModel();
    });
    connect(&doc_, &RouteDocument::cellsChanged, this, [this](int top, int left, int bottom, int right) {
        // Only the rows changed are checked again.
        refreshProblems(top, bottom);
        Q_EMIT dataChanged(index(top, left), index(bottom, right));
        // The name cell carries the colour and tooltip for problems elsewhere in its row, so it is
        // repainted even when the edit did not touch it.
        if (left > RouteDocument::kNameColumn)
            Q_EMIT dataChanged(index(top, RouteDocument::kNameColumn), index(bottom, RouteDocument::kNameColumn));
        // A position is also judged against those of other stops, so one edit can change marks in
        // distant rows; both position columns are repainted over the whole route.
        if (right >= RouteDocument::kLatColumn && doc_.stopCount() > 0) {
            refreshPositionProblems();
            Q_EMIT dataChanged(index(0, RouteDocument::kLatColumn),
                               index(doc_.stopCount() - 1, RouteDocument::kLonColumn));
        }
    });
}

void StopTableModel::refreshPositionProblems()
{
    const auto n = std::size_t(doc_.stopCount());
    // Bit 1 marks the latitude cell and bit 2 the longitude cell, so 3 marks both. A problem that
    // names neither column falls to latitude unless the stop has no position at all.
    positionMarks_.assign(n, 0);
    positionTips_.assign(n, QString());
    for (const RouteProblem& p : doc_.positionProblems()) {
        // Problems of the whole route have stop -1 and no row to mark.
        if (p.stop < 0 || std::size_t(p.stop) >= n)
            continue;
        // A stop with neither half has both cells marked.
        positionMarks_[std::size_t(p.stop)] |= doc_.place(p.stop).empty()                ? 3
                                               : p.column == RouteDocument::kLonColumn ? 2
                                                                                       : 1;
        QString& tip = positionTips_[std::size_t(p.stop)];
        tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + p.text;
    }
}

void StopTableModel::refreshProblems(int top, int bottom)
{
    const int n = doc_.stopCount();
    // Resizing keeps the existing entries, so a refresh of a few rows leaves the results of the
    // others in place.
    nameLevel_.resize(std::size_t(n), 0);
    nameTips_.resize(std::size_t(n));
    cellMarks_.resize(std::size_t(n), 0);
    // An empty route passes bottom as -1 and the loop does not run.
    for (int r = std::max(0, top); r <= bottom && r < n; ++r) {
        nameLevel_[std::size_t(r)] = 0;
        nameTips_[std::size_t(r)].clear();
        cellMarks_[std::size_t(r)] = 0;
        for (const RouteProblem& p : doc_.stopProblems(r)) {
            // Columns 1 to 7, the ticket and the six fares, get one bit each: a problem in column
            // 3 sets 8. Problems of later columns or of the whole stop go to the name cell
            // instead.
            if (p.column > RouteDocument::kNameColumn && p.column < 8) {
                cellMarks_[std::size_t(r)] |= std::uint8_t(1u << p.column);
                continue;
            }
            // Errors count 2, warnings and notes 1; the name cell keeps the highest level found in
            // its row.
            const int level = p.level == RouteProblem::Level::Error ? 2 : 1;
            nameLevel_[std::size_t(r)] = std::max(nameLevel_[std::size_t(r)], level);
            QString& tip = nameTips_[std::size_t(r)];
            tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + p.text;
        }
    }
}

int StopTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : doc_.stopCount();
}

int StopTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : RouteDocument::kColumnCount;
}

QString StopTableModel::columnTitle(int column)
{
    return RouteDocument::columnTitle(column);
}

QVariant StopTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= doc_.stopCount())
        return {};
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // A cell shows the start of a long name: laying out all of it would take longer than a frame.
        if (c == RouteDocument::kNameColumn) {
            const QString& name = doc_.stop(index.row()).Chimei;
            if (name.size() > kShownNameLength)
                return name.left(kShownNameLength) + QStringLiteral("…");
            return name;
        }
        return doc_.cellText(index.row(), c);
    // The editor gets the full name, so editing a shortened cell does not cut the stored text.
    case Qt::EditRole:
        return doc_.cellText(index.row(), c);
    case Qt::TextAlignmentRole:
        return c == RouteDocument::kNameColumn ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                               : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        if (c == RouteDocument::kNameColumn) {
            const int level = nameLevel_[std::size_t(index.row())];
            if (level == 2)
                return QBrush(QColor(0xFF, 0xC8, 0xC8));
            if (level == 1)
                return QBrush(QColor(0xFF, 0xF0, 0xB0));
        }
        // Problem colours are tested before the fare tint, since the first match returns and a
        // marked fare cell must not look ordinary.
        if (c > RouteDocument::kNameColumn && c < 8 && (cellMarks_[std::size_t(index.row())] & (1u << c)))
            return QBrush(QColor(0xFF, 0xF0, 0xB0));
        if (RouteDocument::isPositionColumn(c)
            && (positionMarks_[std::size_t(index.row())] & (c == RouteDocument::kLonColumn ? 2 : 1)))
            return QBrush(QColor(0xFF, 0xF0, 0xB0));
        // The six fare columns are set apart from the other data columns.
        if (c >= RouteDocument::kFirstDataColumn && c < RouteDocument::kFirstDataColumn + 6)
            return QBrush(QColor(0xE6, 0xF0, 0xFF));
        return {};
    case Qt::ToolTipRole:
        if (c == RouteDocument::kNameColumn && !nameTips_[std::size_t(index.row())].isEmpty())
            return nameTips_[std::size_t(index.row())];
        if (RouteDocument::isPositionColumn(c) && !positionTips_[std::size_t(index.row())].isEmpty())
            return positionTips_[std::size_t(index.row())];
        // The length is shown only when the name cell has no problem text, which returns earlier.
        if (c == RouteDocument::kNameColumn && doc_.stop(index.row()).Chimei.size() > kShownNameLength)
            return QStringLiteral("%1 文字").arg(doc_.stop(index.row()).Chimei.size());
        return {};
    default:
        return {};
    }
}

bool StopTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    QString why;
    // No dataChanged is emitted here: the handler of the document's cellsChanged does that, which
    // also covers changes made outside this model.
    if (!doc_.setCell(index.row(), index.column(), value.toString(), &why)) {
        Q_EMIT editRejected(why);
        return false;
    }
    return true;
}

QVariant StopTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical)
        return QString::number(section + 1);
    return columnTitle(section);
}

Qt::ItemFlags StopTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}
