/*
 * Holds a route's stops, their positions and its announcements, and turns them from and into file
 * bytes. stops_ and places_ run in parallel: index i in both is the same stop. An edit works on a
 * copy and pushes a command onto fareUndo_ or tapeUndo_ once the whole edit has succeeded; the
 * push runs redo(), which calls applyStops(), applyRows() or applyTape() to store the data and
 * emit the signal. Loading fares or announcements clears the matching stack, and marking them
 * saved sets it clean. The checks read the current data without changing it.
 */
#include "editor/RouteDocument.h"

#include <QBuffer>
#include <QUndoCommand>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "core/Cp932.h"
#include "core/Hy3File.h"
#include "editor/FareChart.h"
#include "editor/FileProblems.h"
#include "editor/NameChecker.h"

namespace {

// Every stop with its position, before and after.
class StopsCommand final : public QUndoCommand {
public:
    struct Stops {
        std::vector<StopRecord> records;
        std::vector<StopPlace> places;
    };
    // Building the command changes nothing: QUndoStack::push() calls redo() at once, and that
    // first redo is what puts the new stops into the document.
    StopsCommand(RouteDocument& doc, Stops before, Stops after, const QString& text)
        : QUndoCommand(text), doc_(doc), before_(std::move(before)), after_(std::move(after))
    {
    }
    void undo() override { doc_.applyStops(before_.records, before_.places); }
    void redo() override { doc_.applyStops(after_.records, after_.places); }

private:
    RouteDocument& doc_;
    Stops before_;
    Stops after_;
};

// Changes inside existing rows: only those rows are kept, before and after.
class RowsCommand final : public QUndoCommand {
public:
    using Rows = std::vector<RouteDocument::Row>;
    // The columns left to right are the span reported in cellsChanged, the same for undo and redo.
    // The row indices stay valid because the stack replays commands in order, so the route has the
    // same length as when the command was pushed.
    RowsCommand(RouteDocument& doc, Rows before, Rows after, int left, int right, const QString& text)
        : QUndoCommand(text), doc_(doc), before_(std::move(before)), after_(std::move(after)), left_(left), right_(right)
    {
    }
    void undo() override { doc_.applyRows(before_, left_, right_); }
    void redo() override { doc_.applyRows(after_, left_, right_); }

private:
    RouteDocument& doc_;
    Rows before_;
    Rows after_;
    int left_;
    int right_;
};

class TapeCommand final : public QUndoCommand {
public:
    // Keeps the whole list on both sides, so one command class serves insertions, removals, moves
    // and changes of a single item.
    TapeCommand(RouteDocument& doc, std::vector<TapeItem> before, std::vector<TapeItem> after, const QString& text)
        : QUndoCommand(text), doc_(doc), before_(std::move(before)), after_(std::move(after))
    {
    }
    void undo() override { doc_.applyTape(before_); }
    void redo() override { doc_.applyTape(after_); }

private:
    RouteDocument& doc_;
    std::vector<TapeItem> before_;
    std::vector<TapeItem> after_;
};

// Lets the editing methods recognise a change that changes nothing and leave the undo stack alone.
bool sameItem(const TapeItem& a, const TapeItem& b)
{
    return a.Text == b.Text && a.StepFlag == b.StepFlag && a.SoundFlag == b.SoundFlag;
}

// The data columns map to Data from index 1: kFirstDataColumn is Data[1], the next column Data[2].
// Any column that is neither name nor ticket ends up there, so position columns must be sorted out
// before the call, as putCell() does.
void setField(StopRecord& rec, int column, const QString& name, std::int16_t value)
{
    if (column == RouteDocument::kNameColumn)
        rec.Chimei = name;
    else if (column == RouteDocument::kTicketColumn)
        rec.SeiriNum = value;
    else
        rec.Data[std::size_t(column - RouteDocument::kFirstDataColumn + 1)] = value;
}

// Text into one cell of a stop, its record or its position; false (nothing changed) when the
// text does not fit the column.
bool putCell(StopRecord& rec, StopPlace& place, int column, const QString& text, QString* error)
{
    if (RouteDocument::isPositionColumn(column)) {
        // Parsed into a local first, so a text that is refused leaves the old position as it was.
        // An empty text succeeds and clears the value.
        std::optional<double> degrees;
        if (!RouteDocument::parseDegrees(column, text, degrees, error))
            return false;
        (column == RouteDocument::kLatColumn ? place.lat : place.lon) = degrees;
        return true;
    }
    QString name;
    std::int16_t value = 0;
    if (!RouteDocument::parseCell(column, text, name, value, error))
        return false;
    setField(rec, column, name, value);
    return true;
}

// The same change to the stops and to their positions, so that each position stays with its stop.
template <class Change>
void changeBoth(std::vector<StopRecord>& records, std::vector<StopPlace>& places, Change change)
{
    // Callers pass generic lambdas, since the two vectors have different element types. Growing,
    // cutting or reordering one without the other would give the later stops their neighbours'
    // positions.
    change(records);
    change(places);
}

QString degreesText(std::optional<double> v)
{
    // No value becomes empty text, which parseDegrees() reads back as no value, so a missing
    // coordinate survives copying and filling.
    return v ? QString::fromLatin1(StopPositions::decimal(*v)) : QString();
}

} // namespace

RouteDocument::RouteDocument(QObject* parent) : QObject(parent) {}

QString RouteDocument::columnTitle(int column)
{
    if (column == kNameColumn)
        return QStringLiteral("停名");
    if (column == kTicketColumn)
        return QStringLiteral("整理券番号");
    if (column == kLatColumn)
        return QStringLiteral("緯度");
    if (column == kLonColumn)
        return QStringLiteral("経度");
    // Numbers the data columns from 1, so kFirstDataColumn itself is fare 1; from kFareColumns + 1
    // on, the title says data instead of fare.
    const int k = column - kFirstDataColumn + 1;
    return k <= kFareColumns ? QStringLiteral("運賃%1").arg(k) : QStringLiteral("データ%1").arg(k);
}

RouteDocument::~RouteDocument()
{
    // The commands point back here; drop them before the members they use.
    fareUndo_.clear();
    tapeUndo_.clear();
}

// ---------------------------------------------------------------------------------------------
// Files

bool RouteDocument::loadFare(const QByteArray& bytes, QStringList* problems)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    Hy3Contents contents;
    contents.keepRawNames = true;
    contents.onlyAsRead = true;
    QString error;
    // A failed read does not end the load. Whatever stops the reader delivered replace the old
    // route, and the return value and the problem list tell the caller about the failure.
    const bool ok = Hy3File::read(buffer, contents, kMaxStops, &error);
    QStringList found = FileProblems::describe(contents);
    if (!ok)
        found.prepend(QStringLiteral("読み込みのエラー: %1").arg(error));
    if (problems)
        *problems = found;
    if (contents.truncated) {
        // Only what the file holds: the stops read in full, and one cut short if any of it was there.
        std::size_t keep = std::size_t(contents.completeRecords);
        // With 5 complete records, index 5 is the one cut short: if any field differs from a blank
        // record, 6 stops are kept, otherwise 5. The min() below covers a reader that delivered
        // fewer records than it counted.
        if (keep < contents.records.size() && !(contents.records[keep] == StopRecord{}))
            ++keep;
        contents.records.resize(std::min(keep, contents.records.size()));
    }
    // The old commands hold rows of the former route, so they must go before the new stops arrive;
    // an undo would otherwise write those rows into this one.
    fareUndo_.clear();
    stops_ = std::move(contents.records);
    savedStops_ = stops_;
    // Comes after stops_ is set, because it makes one empty place for each stop.
    resetPositions();
    rawNames_.clear();
    // Keeps the file's bytes for names that would not come back the same after decoding and
    // encoding. The key is the address of the text, and the entry holds a copy of the string so
    // that the address stays taken. Rows that are moved or duplicated share the text and so keep
    // the bytes; a retyped name has new text and loses them.
    for (std::size_t i = 0; i < stops_.size() && i < contents.rawNames.size(); ++i)
        if (!Hy3File::nameRoundTrips(contents.rawNames[i]))
            rawNames_.insert_or_assign(stops_[i].Chimei.constData(), RawName{stops_[i].Chimei, contents.rawNames[i]});
    fareOriginal_ = bytes;
    fareFromFile_ = true;
    fileProblems_ = found;
    Q_EMIT stopsReset();
    return ok;
}

void RouteDocument::startNew(const std::vector<StopRecord>& stops)
{
    fareUndo_.clear();
    rawNames_.clear();
    stops_ = stops;
    // Nothing of a new route is in a file yet, so the saved copy is left empty here, where
    // loadFare() sets it to the stops.
    savedStops_.clear();
    resetPositions();
    fareOriginal_.clear();
    fareFromFile_ = false;
    fileProblems_.clear();
    Q_EMIT stopsReset();
}

bool RouteDocument::fareBytes(QByteArray& out, QString* error) const
{
    // A route that still counts as read goes back out byte for byte, without passing the checks or
    // the writer below.
    if (writesAsRead()) {
        out = fareOriginal_;
        return true;
    }
    // The editor's own words for what keeps a stop from being written.
    for (int r = 0; r < stopCount(); ++r) {
        const QString& name = stops_[std::size_t(r)].Chimei;
        // The name's kept bytes are written instead of its text, so it does not matter whether the
        // text can be encoded.
        if (rawName(name))
            continue;
        // Only errors stop the writing; a warning, such as a character the display would split,
        // does not.
        for (const NameChecker::Finding& f : names_.check(name))
            if (f.error) {
                if (error)
                    *error = QStringLiteral("停留所 %1: %2").arg(r + 1).arg(f.text);
                return false;
            }
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Called by the writer with a stop's index. It hands over the bytes kept from the file, or an
    // empty array for a name that has none.
    const auto nameBytes = [this](std::size_t i) {
        const RawName* raw = rawName(stops_[i].Chimei);
        return raw ? raw->bytes : QByteArray();
    };
    QString why;
    if (!Hy3File::write(buffer, stops_, nameBytes, &why)) {
        if (error)
            *error = why.contains(QStringLiteral("65535")) ? QStringLiteral("停名が 65535 バイトを超える停留所があります")
                   : why.contains(QStringLiteral("too many")) ? QStringLiteral("停留所が 32767 を超えます")
                                                              : why;
        return false;
    }
    out = buffer.data();
    return true;
}

const RouteDocument::RawName* RouteDocument::rawName(const QString& name) const
{
    if (rawNames_.empty())
        return nullptr;
    const auto it = rawNames_.find(name.constData());
    // Compares address and length, not characters: another string that merely looks the same was
    // not read from those bytes and must be encoded normally.
    if (it == rawNames_.end() || it->second.name.constData() != name.constData() || it->second.name.size() != name.size())
        return nullptr;
    return &it->second;
}

void RouteDocument::markFareSaved(const QByteArray& written)
{
    // The file problems describe the bytes that were loaded, so they are dropped once different
    // bytes are on disk. The comparison has to come before fareOriginal_ is overwritten.
    if (written != fareOriginal_)
        fileProblems_.clear();
    fareOriginal_ = written;
    fareFromFile_ = true;
    savedStops_ = stops_;
    // From here the stack counts as unchanged, also when the user edits and then undoes back to
    // this point.
    fareUndo_.setClean();
}

void RouteDocument::resetPositions()
{
    // The places are set first because positionBytes() reads them; its result is the baseline for
    // a route without positions.
    places_.assign(stops_.size(), StopPlace{});
    savedPositions_ = positionBytes();
}

bool RouteDocument::loadPositions(const QByteArray& bytes, QStringList* problems)
{
    // The stops must be loaded already: their count and names are passed to the reader, and
    // loadFare() and startNew() reset the positions.
    QStringList names;
    for (const StopRecord& s : stops_)
        names << s.Chimei;
    StopPositions file;
    QString error;
    const bool ok = file.read(bytes, stopCount(), &error, names);
    if (problems)
        *problems = ok ? file.lineProblems() : QStringList{error};
    // A failed read leaves each stop without a position instead of keeping the former ones. The
    // resize then gives places_ the length of stops_, which the row-based code relies on.
    places_ = placesOf(ok ? file.stops() : std::vector<StopPosition>{});
    places_.resize(stops_.size());
    savedPositions_ = positionBytes();
    Q_EMIT stopsReset();
    return ok;
}

std::vector<StopPlace> RouteDocument::placesOf(const std::vector<StopPosition>& positions)
{
    std::vector<StopPlace> places(positions.size());
    // An entry without a point stays an empty place, so its radius is not carried over.
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (const auto& p = positions[i].point)
            places[i] = StopPlace{p->lat, p->lon, positions[i].radius};
    return places;
}

QByteArray RouteDocument::positionBytes() const
{
    std::vector<StopPosition> positions(places_.size());
    // A place with just one of the two coordinates is written like a missing one, and
    // positionProblems() warns about it. Entries are kept for such stops too, so that the index
    // still tells which stop a position belongs to.
    for (std::size_t i = 0; i < places_.size(); ++i)
        if (places_[i].lat && places_[i].lon)
            positions[i] = StopPosition{GeoPoint{*places_[i].lat, *places_[i].lon}, places_[i].radius};
    return StopPositions::write(positions);
}

bool RouteDocument::hasPositions() const
{
    return std::any_of(places_.begin(), places_.end(), [](const StopPlace& p) { return p.lat && p.lon; });
}

bool RouteDocument::parseDegrees(int column, const QString& text, std::optional<double>& value, QString* error)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        value.reset();
        return true;
    }
    // The limits themselves are allowed: 90 is a latitude but 90.5 is not, while 90.5 passes as a
    // longitude.
    const double limit = column == kLatColumn ? 90 : 180;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < -limit || v > limit) {
        if (error)
            *error = QStringLiteral("%1: 「%2」は -%3 から %3 までの度 (10進数) ではありません")
                         .arg(columnTitle(column), t).arg(limit);
        return false;
    }
    value = v;
    return true;
}

// Empty original bytes mean the items did not come from a file, so tapeBytes() builds the text
// from the items even before the first edit.
void RouteDocument::setAnnouncements(const std::vector<TapeItem>& items, const QByteArray& original)
{
    tapeUndo_.clear();
    tape_ = items;
    tapeOriginal_ = original;
    tapeFromFile_ = !original.isEmpty();
    Q_EMIT announcementsReset();
}

bool RouteDocument::tapeBytes(QByteArray& out, QString* error) const
{
    // Unedited announcements go out exactly as they were read or last saved, including any layout
    // the loop below would not reproduce.
    if (tapeFromFile_ && tapeUndo_.isClean()) {
        out = tapeOriginal_;
        return true;
    }
    out.clear();
    for (std::size_t i = 0; i < tape_.size(); ++i) {
        const TapeItem& item = tape_[i];
        const QString why = tapeTextProblem(item.Text);
        if (!why.isEmpty()) {
            if (error)
                *error = QStringLiteral("放送 %1: %2").arg(i + 1).arg(why);
            // Here out already holds the lines before the bad one, so a caller must use it only
            // when the result is true.
            return false;
        }
        // An item with text A, StepFlag 1 and SoundFlag 0 becomes "A",1,0 and a CR LF. Nothing is
        // escaped, which is why tapeTextProblem() refuses quotes and line breaks.
        out += '"' + Cp932::encode(item.Text) + "\"," + QByteArray::number(item.StepFlag) + ','
             + QByteArray::number(item.SoundFlag) + "\r\n";
    }
    return true;
}

void RouteDocument::markTapeSaved(const QByteArray& written)
{
    // The written bytes and the clean mark belong together: while the stack is clean, tapeBytes()
    // returns precisely these bytes.
    tapeOriginal_ = written;
    tapeFromFile_ = true;
    tapeUndo_.setClean();
}

void RouteDocument::setAnnouncement(int index, const TapeItem& item)
{
    // An unchanged item ends here too, so leaving a cell without editing it adds no undo step.
    if (index < 0 || index >= int(tape_.size()) || sameItem(tape_[std::size_t(index)], item))
        return;
    std::vector<TapeItem> after = tape_;
    after[std::size_t(index)] = item;
    tapeUndo_.push(new TapeCommand(*this, tape_, std::move(after), QStringLiteral("放送の変更")));
}

void RouteDocument::replaceAnnouncements(const std::vector<TapeItem>& items, const QString& what)
{
    // The sizes are compared first because std::equal reads as many elements from tape_ as items
    // has.
    if (items.size() == tape_.size() && std::equal(items.begin(), items.end(), tape_.begin(), sameItem))
        return;
    tapeUndo_.push(new TapeCommand(*this, tape_, items, what));
}

QString RouteDocument::tapeTextProblem(const QString& text)
{
    // Reports the first kind of problem it meets and an empty string if there is none. Both the
    // writer and the problem list use it, so what is listed as an error is also what stops the
    // save.
    const QStringList bad = Cp932::unencodable(text);
    if (!bad.isEmpty())
        return QStringLiteral("Shift_JIS にない文字があります: %1").arg(bad.join(u' '));
    if (text.contains(u'"'))
        return QStringLiteral("半角の \" は使えません (全角の ” にしてください)");
    if (text.contains(u'\r') || text.contains(u'\n'))
        return QStringLiteral("改行は使えません");
    return {};
}

std::vector<RouteProblem> RouteDocument::tapeProblems() const
{
    std::vector<RouteProblem> found;
    for (std::size_t i = 0; i < tape_.size(); ++i) {
        const QString why = tapeTextProblem(tape_[i].Text);
        if (!why.isEmpty())
            found.push_back({RouteProblem::Level::Error, int(i), 0, QStringLiteral("放送 %1: %2").arg(i + 1).arg(why)});
    }
    return found;
}

QString RouteDocument::copyTapeBlock(int top, int left, int bottom, int right) const
{
    QString out;
    // The block is cut to the existing rows and columns, so a selection reaching beyond the table
    // copies just what is there.
    for (int r = std::max(0, top); r <= bottom && r < int(tape_.size()); ++r) {
        const TapeItem& item = tape_[std::size_t(r)];
        const QString cells[kTapeColumns] = {item.Text, QString::number(item.StepFlag), QString::number(item.SoundFlag)};
        QStringList line;
        for (int c = std::max(0, left); c <= right && c < kTapeColumns; ++c)
            line << cells[c];
        out += line.join(u'\t') + u'\n';
    }
    return out;
}

bool RouteDocument::pasteTapeBlock(int row, int column, const QString& tsv, QString* error)
{
    QString text = tsv;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // copyTapeBlock() ends each row with a newline. Without removing the last one, the split would
    // yield an extra empty row that blanks the text of the item below.
    if (text.endsWith(u'\n'))
        text.chop(1);
    const QStringList lines = text.split(u'\n');
    if (row < 0 || column < 0 || column >= kTapeColumns)
        return false;
    // Cells are pasted into a copy. If the third line has a bad number, the first two have not
    // reached the document either.
    std::vector<TapeItem> after = tape_;
    // Pasting below the end adds blank items: with 4 items, 3 lines pasted at row 3 make 6.
    if (int(after.size()) < row + int(lines.size()))
        after.resize(std::size_t(row + lines.size()));
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList cells = lines.at(i).split(u'\t');
        TapeItem& item = after[std::size_t(row + i)];
        for (int j = 0; j < cells.size(); ++j) {
            const int c = column + j;
            if (c >= kTapeColumns) {
                if (error)
                    *error = QStringLiteral("貼り付ける列が %1 列を超えます").arg(kTapeColumns);
                return false;
            }
            if (c == 0) {
                item.Text = cells.at(j);
                continue;
            }
            const QString t = cells.at(j).trimmed();
            // A blank cell counts as a valid 0 and skips toInt(), which would refuse it.
            bool ok = t.isEmpty();
            const int v = ok ? 0 : t.toInt(&ok);
            if (!ok || v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max()) {
                if (error)
                    *error = QStringLiteral("放送 %1: 「%2」は -32768 から 32767 までの整数ではありません").arg(row + i + 1).arg(t);
                return false;
            }
            (c == 1 ? item.StepFlag : item.SoundFlag) = std::int16_t(v);
        }
    }
    replaceAnnouncements(after, QStringLiteral("放送の貼り付け"));
    return true;
}

void RouteDocument::insertAnnouncements(int row, int count)
{
    // A row equal to the size is allowed and appends at the end.
    row = std::clamp(row, 0, int(tape_.size()));
    if (count <= 0)
        return;
    std::vector<TapeItem> after = tape_;
    after.insert(after.begin() + row, std::size_t(count), TapeItem{});
    tapeUndo_.push(new TapeCommand(*this, tape_, std::move(after), QStringLiteral("放送の挿入")));
}

void RouteDocument::removeAnnouncements(int row, int count)
{
    if (row < 0 || row >= int(tape_.size()) || count <= 0)
        return;
    // Cut to what is left: with 10 items, removing 5 from row 8 removes 2.
    count = std::min(count, int(tape_.size()) - row);
    std::vector<TapeItem> after = tape_;
    after.erase(after.begin() + row, after.begin() + row + count);
    tapeUndo_.push(new TapeCommand(*this, tape_, std::move(after), QStringLiteral("放送の削除")));
}

void RouteDocument::duplicateAnnouncements(int row, int count)
{
    if (row < 0 || row >= int(tape_.size()) || count <= 0)
        return;
    count = std::min(count, int(tape_.size()) - row);
    std::vector<TapeItem> after = tape_;
    // Copied out beforehand because vector::insert must not be given iterators into the vector it
    // changes; the copies go right behind their originals.
    const std::vector<TapeItem> copies(tape_.begin() + row, tape_.begin() + row + count);
    after.insert(after.begin() + row + count, copies.begin(), copies.end());
    tapeUndo_.push(new TapeCommand(*this, tape_, std::move(after), QStringLiteral("放送の複製")));
}

bool RouteDocument::moveAnnouncements(int row, int count, int delta)
{
    const int n = int(tape_.size());
    // The block has to fit whole at its new place; a move past either end is refused, not
    // shortened.
    if (row < 0 || count <= 0 || row + count > n || delta == 0 || row + delta < 0 || row + count + delta > n)
        return false;
    std::vector<TapeItem> after = tape_;
    auto first = after.begin() + row;
    // The items passed over slide to the other side in their order. For A B C D E with row 1 and
    // count 2, delta -1 gives B C A D E and delta 1 gives A D B C E.
    if (delta < 0)
        std::rotate(first + delta, first, first + count);
    else
        std::rotate(first, first + count, first + count + delta);
    tapeUndo_.push(new TapeCommand(*this, tape_, std::move(after), QStringLiteral("放送の移動")));
    return true;
}

void RouteDocument::insertAnnouncement(int index, const TapeItem& item)
{
    index = std::clamp(index, 0, int(tape_.size()));
    std::vector<TapeItem> after = tape_;
    after.insert(after.begin() + index, item);
    tapeUndo_.push(new TapeCommand(*this, tape_, std::move(after), QStringLiteral("放送の挿入")));
}

void RouteDocument::removeAnnouncement(int index)
{
    if (index < 0 || index >= int(tape_.size()))
        return;
    std::vector<TapeItem> after = tape_;
    after.erase(after.begin() + index);
    tapeUndo_.push(new TapeCommand(*this, tape_, std::move(after), QStringLiteral("放送の削除")));
}

void RouteDocument::moveAnnouncement(int index, int delta)
{
    const int to = index + delta;
    if (index < 0 || index >= int(tape_.size()) || to < 0 || to >= int(tape_.size()) || delta == 0)
        return;
    std::vector<TapeItem> after = tape_;
    // The two items change places and those between them stay. For a delta of 1 or -1 that is the
    // same as a move by one.
    std::swap(after[std::size_t(index)], after[std::size_t(to)]);
    tapeUndo_.push(new TapeCommand(*this, tape_, std::move(after), QStringLiteral("放送の移動")));
}

// ---------------------------------------------------------------------------------------------
// Cells

QString RouteDocument::cellText(int row, int column) const
{
    // The row is used as an index without a check, so it must be from 0 to stopCount() - 1.
    if (column == kLatColumn)
        return degreesText(places_[std::size_t(row)].lat);
    if (column == kLonColumn)
        return degreesText(places_[std::size_t(row)].lon);
    const StopRecord& rec = stops_[std::size_t(row)];
    if (column == kNameColumn)
        return rec.Chimei;
    if (column == kTicketColumn)
        return QString::number(rec.SeiriNum);
    return QString::number(rec.Data[std::size_t(column - kFirstDataColumn + 1)]);
}

bool RouteDocument::parseCell(int column, const QString& text, QString& name, std::int16_t& value, QString* error)
{
    if (column == kNameColumn) {
        // Any text is accepted as a name and kept untrimmed. Whether it can be encoded comes up
        // later, in stopProblems() and fareBytes().
        name = text;
        return true;
    }
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        value = 0;
        return true;
    }
    bool ok = false;
    // Parsed wider than the field, so 40000 is read as a number and then refused by the range test
    // instead of wrapping to a negative one. On failure value keeps what the caller put in.
    const qlonglong v = t.toLongLong(&ok);
    if (!ok || v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max()) {
        if (error)
            *error = QStringLiteral("%1: 「%2」は -32768 から 32767 までの整数ではありません").arg(RouteDocument::columnTitle(column), t);
        return false;
    }
    value = std::int16_t(v);
    return true;
}

bool RouteDocument::setCell(int row, int column, const QString& text, QString* error)
{
    if (row < 0 || row >= stopCount() || column < 0 || column >= kColumnCount)
        return false;
    const auto r = std::size_t(row);
    Row after{row, stops_[r], places_[r]};
    if (!putCell(after.record, after.place, column, text, error))
        return false;
    // Entering the same value succeeds without an undo step. The record also keeps its old name
    // text, and with it any raw bytes stored under that text's address.
    if (after.record == stops_[r] && after.place == places_[r])
        return true;
    fareUndo_.push(new RowsCommand(*this, {{row, stops_[r], places_[r]}}, {std::move(after)}, column, column,
                                   QStringLiteral("%1 の %2").arg(row + 1).arg(RouteDocument::columnTitle(column))));
    return true;
}

bool RouteDocument::pasteBlock(int row, int column, const QString& tsv, QString* error)
{
    QString text = tsv;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // One final newline ends the last row and does not start another; left in, it would blank a
    // cell in the row below.
    if (text.endsWith(u'\n'))
        text.chop(1);
    const QStringList lines = text.split(u'\n');
    if (row < 0 || column < 0 || column >= kColumnCount || lines.isEmpty())
        return false;
    const int needed = row + int(lines.size());
    if (needed > kMaxStops) {
        if (error)
            *error = QStringLiteral("貼り付けると %1 停留所を超えます").arg(kMaxStops);
        return false;
    }
    // The work is done on copies, so a refused cell anywhere in the block leaves the whole
    // document unchanged.
    std::vector<StopRecord> after = stops_;
    std::vector<StopPlace> places = places_;
    if (int(after.size()) < needed)
        changeBoth(after, places, [needed](auto& v) { v.resize(std::size_t(needed)); });
    int right = column;
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList cells = lines.at(i).split(u'\t');
        for (int j = 0; j < cells.size(); ++j) {
            const int c = column + j;
            if (c >= kColumnCount) {
                if (error)
                    *error = QStringLiteral("貼り付ける列が %1 列を超えます").arg(kColumnCount);
                return false;
            }
            QString why;
            if (!putCell(after[std::size_t(row + i)], places[std::size_t(row + i)], c, cells.at(j), &why)) {
                if (error)
                    *error = QStringLiteral("停留所 %1, %2").arg(row + i + 1).arg(why);
                return false;
            }
            // Lines may differ in length, so the widest one decides how far the reported change
            // reaches. Cells beyond a short line keep their values.
            right = std::max(right, c);
        }
    }
    // New stops change the number of rows, which applyRows() cannot do, so a growing paste is
    // stored as a full before and after. A paste inside the route keeps just the rows it touches.
    if (int(after.size()) > stopCount()) {
        pushStops(std::move(after), std::move(places), QStringLiteral("貼り付け"));
        return true;
    }
    RowsCommand::Rows before;
    RowsCommand::Rows changed;
    for (int r = row; r < needed; ++r) {
        before.push_back({r, stops_[std::size_t(r)], places_[std::size_t(r)]});
        changed.push_back({r, std::move(after[std::size_t(r)]), places[std::size_t(r)]});
    }
    fareUndo_.push(new RowsCommand(*this, std::move(before), std::move(changed), column, right,
                                   QStringLiteral("貼り付け")));
    return true;
}

QString RouteDocument::copyBlock(int top, int left, int bottom, int right) const
{
    QString out;
    // Rows and columns outside the table are left out. Every row ends with a newline, the last one
    // too, which pasteBlock() allows for.
    for (int r = std::max(0, top); r <= bottom && r < stopCount(); ++r) {
        QStringList cells;
        for (int c = std::max(0, left); c <= right && c < kColumnCount; ++c)
            cells << cellText(r, c);
        out += cells.join(u'\t') + u'\n';
    }
    return out;
}

void RouteDocument::fillDown(int top, int left, int bottom, int right)
{
    if (top < 0 || bottom >= stopCount() || bottom <= top)
        return;
    RowsCommand::Rows before;
    RowsCommand::Rows after;
    for (int r = top + 1; r <= bottom; ++r) {
        Row row{r, stops_[std::size_t(r)], places_[std::size_t(r)]};
        // The source is read from stops_, which does not change until the push, so each row gets
        // the values of row top. A name passes through as the same shared text and therefore keeps
        // its raw file bytes.
        for (int c = left; c <= right; ++c)
            putCell(row.record, row.place, c, cellText(top, c), nullptr);
        before.push_back({r, stops_[std::size_t(r)], places_[std::size_t(r)]});
        after.push_back(std::move(row));
    }
    fareUndo_.push(new RowsCommand(*this, std::move(before), std::move(after), left, right, QStringLiteral("下へコピー")));
}

void RouteDocument::fillRight(int top, int left, int bottom, int right)
{
    if (top < 0 || bottom >= stopCount() || right <= left)
        return;
    RowsCommand::Rows before;
    RowsCommand::Rows after;
    for (int r = top; r <= bottom; ++r) {
        Row row{r, stops_[std::size_t(r)], places_[std::size_t(r)]};
        // An empty name as the source puts 0 into number columns, since parseCell() reads blank
        // text as 0.
        const QString source = cellText(r, left);
        // A cell that cannot take the text (a name into a number column) keeps its value.
        for (int c = left + 1; c <= right; ++c)
            putCell(row.record, row.place, c, source, nullptr);
        before.push_back({r, stops_[std::size_t(r)], places_[std::size_t(r)]});
        after.push_back(std::move(row));
    }
    fareUndo_.push(new RowsCommand(*this, std::move(before), std::move(after), left, right, QStringLiteral("右へコピー")));
}

// ---------------------------------------------------------------------------------------------
// Stops

void RouteDocument::pushStops(std::vector<StopRecord> after, std::vector<StopPlace> places, const QString& what)
{
    // Stores complete copies of stops and positions for both directions. The push also applies the
    // new state, so callers must not change stops_ themselves.
    fareUndo_.push(new StopsCommand(*this, {stops_, places_}, {std::move(after), std::move(places)}, what));
}

void RouteDocument::insertStops(int row, int count)
{
    row = std::clamp(row, 0, stopCount());
    // The count is cut to the room left below kMaxStops, and a full route takes no more stops.
    count = std::clamp(count, 0, kMaxStops - stopCount());
    if (count == 0)
        return;
    std::vector<StopRecord> after = stops_;
    std::vector<StopPlace> places = places_;
    changeBoth(after, places, [row, count](auto& v) {
        // value_type{} is a blank record in one vector and an empty place in the other. The decay
        // is needed because v is a reference, and a reference type has no value_type.
        v.insert(v.begin() + row, std::size_t(count), typename std::decay_t<decltype(v)>::value_type{});
    });
    pushStops(std::move(after), std::move(places), QStringLiteral("停留所の挿入"));
}

void RouteDocument::removeStops(int row, int count)
{
    if (row < 0 || row >= stopCount() || count <= 0)
        return;
    count = std::min(count, stopCount() - row);
    std::vector<StopRecord> after = stops_;
    std::vector<StopPlace> places = places_;
    // Each stop's position goes with it; the stops that move up keep theirs.
    changeBoth(after, places, [row, count](auto& v) { v.erase(v.begin() + row, v.begin() + row + count); });
    pushStops(std::move(after), std::move(places), QStringLiteral("停留所の削除"));
}

void RouteDocument::duplicateStops(int row, int count)
{
    if (row < 0 || row >= stopCount() || count <= 0)
        return;
    // The count is held by the stops left from row on and by the room under kMaxStops. With room
    // for 2, a request to duplicate 5 copies the first 2.
    count = std::min({count, stopCount() - row, kMaxStops - stopCount()});
    if (count <= 0)
        return;
    std::vector<StopRecord> after = stops_;
    std::vector<StopPlace> places = places_;
    changeBoth(after, places, [row, count](auto& v) {
        const std::decay_t<decltype(v)> copies(v.begin() + row, v.begin() + row + count);
        v.insert(v.begin() + row + count, copies.begin(), copies.end());
    });
    pushStops(std::move(after), std::move(places), QStringLiteral("停留所の複製"));
}

bool RouteDocument::moveStops(int row, int count, int delta)
{
    if (row < 0 || count <= 0 || row + count > stopCount() || delta == 0)
        return false;
    // In a route of 5 stops, the block at row 3 with count 2 ends at the last stop, so delta 1 is
    // refused: 3 + 2 + 1 is more than 5.
    if (row + delta < 0 || row + count + delta > stopCount())
        return false;
    std::vector<StopRecord> after = stops_;
    std::vector<StopPlace> places = places_;
    changeBoth(after, places, [row, count, delta](auto& v) {
        auto first = v.begin() + row;
        // Rotating moves the block without changing the order inside it or among the stops it
        // passes. changeBoth() repeats the same rotation on the positions.
        if (delta < 0)
            std::rotate(first + delta, first, first + count);
        else
            std::rotate(first, first + count, first + count + delta);
    });
    pushStops(std::move(after), std::move(places), QStringLiteral("停留所の移動"));
    return true;
}

void RouteDocument::applyChart(const FareChart& chart, const QString& what)
{
    std::vector<StopRecord> after = stops_;
    chart.writeInto(after);
    // The positions go along as they are, so the chart may change values but must leave the number
    // and order of the stops alone.
    if (after != stops_)
        pushStops(std::move(after), places_, what);
}

bool RouteDocument::setChartCells(const std::vector<FareChart::Cell>& cells, const QString& what)
{
    std::map<int, StopRecord> changed;
    int left = kColumnCount;
    int right = -1;
    for (const FareChart::Cell& cell : cells) {
        // A cell that names a stop outside the route is passed over, and the other cells are still
        // applied.
        if (cell.to < 0 || cell.to >= stopCount() || cell.from < 0 || cell.from >= stopCount())
            continue;
        // k is the index into Data where fares from the boarding stop's ticket are kept; 0 means
        // that stop has no such column. It is looked up in the unchanged stops_, so all cells of
        // one call see the same columns.
        const int k = FareChart::ticketColumn(stops_[std::size_t(cell.from)]);
        if (k == 0)
            continue;
        auto it = changed.find(cell.to);
        // Looks at the row as already changed by earlier cells. Two cells for one stop thus gather
        // in one record, and for the same place the later value wins.
        const StopRecord& current = it == changed.end() ? stops_[std::size_t(cell.to)] : it->second;
        if (current.Data[std::size_t(k)] == cell.value)
            continue;
        if (it == changed.end())
            it = changed.emplace(cell.to, stops_[std::size_t(cell.to)]).first;
        it->second.Data[std::size_t(k)] = cell.value;
        // Data[1] is shown in kFirstDataColumn, hence the minus 1. The span grows with real
        // changes only, so unchanged cells do not widen the signal.
        left = std::min(left, kFirstDataColumn + k - 1);
        right = std::max(right, kFirstDataColumn + k - 1);
    }
    if (changed.empty())
        return false;
    RowsCommand::Rows before;
    RowsCommand::Rows after;
    for (auto& [row, rec] : changed) {
        before.push_back({row, stops_[std::size_t(row)], places_[std::size_t(row)]});
        after.push_back({row, std::move(rec), places_[std::size_t(row)]});
    }
    fareUndo_.push(new RowsCommand(*this, std::move(before), std::move(after), left, right, what));
    return true;
}

void RouteDocument::replaceStops(const std::vector<StopRecord>& stops, const QString& what)
{
    std::vector<StopPlace> places = places_;
    // Positions are matched by index: stop i keeps position i, added stops have none, and
    // positions beyond a shorter list are dropped. Callers that reorder stops must use the
    // overload that takes places.
    places.resize(stops.size());
    replaceStops(stops, places, what);
}

void RouteDocument::replaceStops(const std::vector<StopRecord>& stops, const std::vector<StopPlace>& places,
                                 const QString& what)
{
    std::vector<StopPlace> fitted = places;
    // Fitted to the number of stops before the comparison, so a list that is merely too long or
    // too short does not count as a change by itself.
    fitted.resize(stops.size());
    if (stops != stops_ || fitted != places_)
        pushStops(stops, std::move(fitted), what);
}

int RouteDocument::findStop(const QString& text, int from) const
{
    const int n = stopCount();
    if (n == 0 || text.isEmpty())
        return -1;
    from = std::clamp(from, 0, n - 1);
    for (int i = 0; i < n; ++i) {
        // Starts at from itself and wraps round once: with 10 stops and from 7 it tries 7, 8, 9,
        // then 0 to 6. To find the next match, a caller has to start one past the current one.
        const int r = (from + i) % n;
        if (stops_[std::size_t(r)].Chimei.contains(text, Qt::CaseInsensitive))
            return r;
    }
    return -1;
}

void RouteDocument::applyStops(const std::vector<StopRecord>& stops, const std::vector<StopPlace>& places)
{
    // Called by the commands and writes directly, without an undo step. Both vectors are in place
    // before the signal, so a listener reads stops and positions that belong together.
    stops_ = stops;
    places_ = places;
    Q_EMIT stopsReset();
}

void RouteDocument::applyRows(const std::vector<Row>& rows, int left, int right)
{
    int top = std::numeric_limits<int>::max();
    int bottom = -1;
    for (const Row& row : rows) {
        stops_[std::size_t(row.index)] = row.record;
        places_[std::size_t(row.index)] = row.place;
        // The signal carries one rectangle around the changed rows: changes in rows 2 and 7 are
        // reported as 2 to 7, including the untouched rows between. With no rows, bottom stays -1
        // and nothing is emitted.
        top = std::min(top, row.index);
        bottom = std::max(bottom, row.index);
    }
    if (bottom >= 0)
        Q_EMIT cellsChanged(top, left, bottom, right);
}

void RouteDocument::applyTape(const std::vector<TapeItem>& items)
{
    tape_ = items;
    Q_EMIT announcementsReset();
}

// ---------------------------------------------------------------------------------------------
// Checks

std::vector<RouteProblem> RouteDocument::stopProblems(int row) const
{
    std::vector<RouteProblem> found;
    const StopRecord& stop = stops_[std::size_t(row)];
    // An empty name is a warning, so it does not make hasErrors() true.
    if (stop.Chimei.isEmpty())
        found.push_back({RouteProblem::Level::Warning, row, kNameColumn,
                         QStringLiteral("停留所 %1: 停名が空です").arg(row + 1)});
    if (const RawName* raw = rawName(stop.Chimei))
        found.push_back({RouteProblem::Level::Warning, row, kNameColumn,
                         QStringLiteral("停留所 %1: 停名のバイト列 %2 は Shift_JIS として読めないため「・」と表示しています。"
                                        "編集しない限りファイルのバイトのまま保存します")
                             .arg(row + 1).arg(QString::fromLatin1(raw->bytes.left(24).toHex(' ').toUpper()))});
    for (const NameChecker::Finding& f : names_.check(stop.Chimei))
        found.push_back({f.error ? RouteProblem::Level::Error : RouteProblem::Level::Warning, row, kNameColumn,
                         QStringLiteral("停留所 %1: %2").arg(row + 1).arg(f.text)});
    // A fare digit shows three places: 1234 reads as 234.
    for (int k = 1; k <= kFareColumns; ++k) {
        const int v = stop.Data[std::size_t(k)];
        // The sign takes one of the three places, so -99 still fits and -100 does not.
        if (v > 999 || v < -99)
            found.push_back({RouteProblem::Level::Warning, row, kFirstDataColumn + k - 1,
                             QStringLiteral("停留所 %1: %2 の %3 は3桁の運賃表示に出せません")
                                 .arg(row + 1).arg(columnTitle(kFirstDataColumn + k - 1)).arg(v)});
    }
    return found;
}

std::vector<RouteProblem> RouteDocument::problems() const
{
    std::vector<RouteProblem> found;
    const int n = stopCount();
    // Row and column -1 mark a problem of the route as a whole, not of a cell. With 2 to
    // FareTable::kRows stops the entry is a note instead: 5 stops give the sections 1 to 4.
    if (n == 0)
        found.push_back({RouteProblem::Level::Error, -1, -1,
                         QStringLiteral("停留所がありません: シミュレータは「データの数が0」と表示します")});
    else if (n > FareTable::kRows)
        found.push_back({RouteProblem::Level::Error, -1, -1,
                         QStringLiteral("停留所が %1 あります: シミュレータが読めるのは %2 までです").arg(n).arg(FareTable::kRows)});
    else if (n == 1)
        found.push_back({RouteProblem::Level::Error, -1, -1,
                         QStringLiteral("停留所が1つだけです: 入力できる区間がありません")});
    else
        found.push_back({RouteProblem::Level::Note, -1, -1,
                         QStringLiteral("入力できる区間: 1 から %1").arg(n - 1)});
    int lastTicket = 0;
    // Indexed by the ticket number itself, hence one element more than kMaxTickets; -1 means not
    // issued so far.
    std::vector<int> issuedAt(std::size_t(FareChart::kMaxTickets) + 1, -1);
    for (int r = 0; r < n; ++r) {
        std::vector<RouteProblem> p = stopProblems(r);
        found.insert(found.end(), p.begin(), p.end());
        // Ticket numbers grow along the route; a stop that issues none keeps 0.
        const int t = stops_[std::size_t(r)].SeiriNum;
        if (t <= 0)
            continue;
        // A repeated number is reported as a repeat and not also as a decrease: in 1, 3, 1 the
        // last stop gets one warning. Numbers above kMaxTickets do not fit the table and are
        // tested for order only.
        if (t <= FareChart::kMaxTickets && issuedAt[std::size_t(t)] >= 0)
            found.push_back({RouteProblem::Level::Warning, r, kTicketColumn,
                             QStringLiteral("停留所 %1: 整理券番号 %2 は停留所 %3 と同じです")
                                 .arg(r + 1).arg(t).arg(issuedAt[std::size_t(t)] + 1)});
        else if (t < lastTicket)
            found.push_back({RouteProblem::Level::Warning, r, kTicketColumn,
                             QStringLiteral("停留所 %1: 整理券番号 %2 が前の停留所の %3 より小さくなっています")
                                 .arg(r + 1).arg(t).arg(lastTicket)});
        // The first stop with a number is kept, so a third use still points to the first one.
        if (t <= FareChart::kMaxTickets && issuedAt[std::size_t(t)] < 0)
            issuedAt[std::size_t(t)] = r;
        // Remembers the highest number so far, not the last one: in 1, 5, 3, 4 both 3 and 4 are
        // reported against 5.
        lastTicket = std::max(lastTicket, t);
    }
    const std::vector<RouteProblem> positions = positionProblems();
    found.insert(found.end(), positions.begin(), positions.end());
    return found;
}

std::vector<RouteProblem> RouteDocument::positionProblems() const
{
    // A route that keeps no positions has none missing.
    if (std::all_of(places_.begin(), places_.end(), [](const StopPlace& p) { return p.empty(); }))
        return {};
    std::vector<StopPosition> positions(places_.size());
    // A half-filled position is passed on without a point, so it comes back as Missing and is told
    // apart below by looking at the place itself.
    for (std::size_t i = 0; i < places_.size(); ++i)
        if (places_[i].lat && places_[i].lon)
            positions[i].point = GeoPoint{*places_[i].lat, *places_[i].lon};
    std::vector<RouteProblem> found;
    for (const StopPositions::Finding& f : StopPositions::findings(positions)) {
        // Findings count stops from 1, as the messages do, while the places are indexed from 0.
        const int row = f.stop - 1;
        const StopPlace& place = places_[std::size_t(row)];
        RouteProblem p{RouteProblem::Level::Warning, row, kLatColumn, {}};
        switch (f.kind) {
        case StopPositions::Finding::Kind::Missing:
            if (place.lat || place.lon) {
                // Points at the half that is absent, the cell the user has to fill in.
                p.column = place.lat ? kLonColumn : kLatColumn;
                p.text = QStringLiteral("停留所 %1: %2がないため位置は保存されません")
                             .arg(f.stop).arg(columnTitle(p.column));
            } else {
                p.text = QStringLiteral("停留所 %1: 位置 (緯度・経度) がありません").arg(f.stop);
            }
            break;
        case StopPositions::Finding::Kind::OutOfRange:
            // Both values exist here, since only a full pair was given a point. If the latitude is
            // within its range, the longitude must be the one outside; if both are out, the
            // latitude column is marked.
            if (std::abs(*place.lat) <= 90)
                p.column = kLonColumn;
            p.text = QStringLiteral("停留所 %1: 位置 %2, %3 は範囲外です (緯度 -90〜90, 経度 -180〜180)")
                         .arg(f.stop).arg(cellText(row, kLatColumn), cellText(row, kLonColumn));
            break;
        case StopPositions::Finding::Kind::FarApart:
            // Belongs to the later stop of the pair and names the one before it. The distance is
            // turned from metres into kilometres with one decimal, so 12345 appears as 12.3.
            p.text = QStringLiteral("停留所 %1 と %2 が %3 km 離れています (%4 km を超えます)")
                         .arg(f.stop - 1).arg(f.stop).arg(f.metres / 1000, 0, 'f', 1)
                         .arg(StopPositions::kMaxGap / 1000, 0, 'f', 0);
            break;
        }
        found.push_back(std::move(p));
    }
    return found;
}

bool RouteDocument::hasErrors() const
{
    // Runs the full set of checks on each call and keeps no result. Warnings and notes do not
    // count, but a route with no stops, a single stop or more than FareTable::kRows does.
    for (const RouteProblem& p : problems())
        if (p.level == RouteProblem::Level::Error)
            return true;
    return false;
}
