/*
 * Shows the document's announcements as three editable columns without keeping a copy: data reads
 * the document directly, and setData hands a changed item back to it. The views are told of
 * changes through the document's announcementsReset signal, as setData itself emits no
 * dataChanged. shownRows_ remembers the count the views last heard of, which decides between a
 * repaint and a full reset.
 */
#include "editor/AnnouncementModel.h"

#include <QBrush>
#include <QColor>
#include <limits>

#include "core/Cp932.h"
#include "editor/RouteDocument.h"

AnnouncementModel::AnnouncementModel(RouteDocument& doc, QObject* parent) : QAbstractTableModel(parent), doc_(doc)
{
    connect(&doc_, &RouteDocument::announcementsReset, this, [this] {
        // The same number of lines: only texts or flags changed, and the view keeps its place.
        const int rows = rowCount();
        if (rows == shownRows_) {
            if (rows > 0)
                Q_EMIT dataChanged(index(0, 0), index(rows - 1, 2));
            return;
        }
        // The document has already changed by now, so rowCount gives the new number even before
        // the reset begins.
        beginResetModel();
        shownRows_ = rows;
        endResetModel();
    });
}

int AnnouncementModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(doc_.announcements().size());
}

int AnnouncementModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant AnnouncementModel::data(const QModelIndex& index, int role) const
{
    // The row is checked against the document because an index can outlive rows that were just
    // removed.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TapeItem& item = doc_.announcements()[std::size_t(index.row())];
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (index.column() == 0)
            return item.Text;
        return QString::number(index.column() == 1 ? item.StepFlag : item.SoundFlag);
    }
    // A text the file cannot hold is marked as it is typed, so the save is never the first to tell.
    if (index.column() == 0 && (role == Qt::ToolTipRole || role == Qt::BackgroundRole)) {
        const QString why = RouteDocument::tapeTextProblem(item.Text);
        if (why.isEmpty())
            return {};
        return role == Qt::ToolTipRole ? QVariant(why) : QVariant(QBrush(QColor(0xFF, 0xC8, 0xC8)));
    }
    return {};
}

bool AnnouncementModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // The edit is made on a copy, so a refused value leaves the document as it was.
    TapeItem item = doc_.announcements()[std::size_t(index.row())];
    if (index.column() == 0) {
        item.Text = value.toString();
    } else {
        bool ok = false;
        const int v = value.toString().trimmed().toInt(&ok);
        // 32768 parses as an int but does not fit the 16-bit flag, so the range is checked before
        // the cast. The signal must go out before false is returned: the table listens for it to
        // keep the cell's editor open.
        if (!ok || v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max()) {
            Q_EMIT editRejected(QStringLiteral("「%1」は -32768 から 32767 までの整数ではありません").arg(value.toString()));
            return false;
        }
        (index.column() == 1 ? item.StepFlag : item.SoundFlag) = std::int16_t(v);
    }
    doc_.setAnnouncement(index.row(), item);
    return true;
}

QVariant AnnouncementModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical)
        return QString::number(section + 1);
    // One title for each column that columnCount reports; section indexes the array directly, so
    // the two must grow together.
    static const char* const kTitles[] = {"放送する文", "ステップ (1:運賃も送る)", "サウンド (1〜3)"};
    return QString::fromUtf8(kTitles[section]);
}

Qt::ItemFlags AnnouncementModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}
