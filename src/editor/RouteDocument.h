#pragma once
// A route being edited: its stops (name, ticket number, data columns 1..150) in route order and
// its announcements, every change an undoable command, and the checks the simulator's rules
// imply. No widgets: the editor's window is a thin view over this.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUndoStack>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/FareTable.h"
#include "editor/FareChart.h"
#include "editor/NameChecker.h"
#include "gps/StopPositions.h"
#include "sound/TapeItem.h"

struct RouteProblem {
    enum class Level { Error, Warning, Note };
    Level level = Level::Error;
    int stop = -1;      // 0-based row, -1 for the whole route
    int column = -1;    // RouteDocument column, -1 for the whole stop
    QString text;
};

// A stop's position as the table holds it: either half may be typed first.
struct StopPlace {
    std::optional<double> lat;
    std::optional<double> lon;
    double radius = 0;   // metres, kept as the positions file gave it
    bool empty() const { return !lat && !lon; }
    bool operator==(const StopPlace&) const = default;
};

class RouteDocument : public QObject {
    Q_OBJECT
public:
    // Table columns: the name, the ticket number, data columns 1..150, then the stop's
    // position (kept in "<route>pos.csv", not in the fare file).
    static constexpr int kNameColumn = 0;
    static constexpr int kTicketColumn = 1;
    static constexpr int kFirstDataColumn = 2;
    static constexpr int kDataColumnEnd = kFirstDataColumn + FareTable::kColumns;   // one past データ150
    static constexpr int kLatColumn = kDataColumnEnd;
    static constexpr int kLonColumn = kLatColumn + 1;
    static constexpr int kColumnCount = kLonColumn + 1;
    static constexpr int kFareColumns = 6;   // data columns 1..6 are the panel's fares
    // The title of a column, in the table's header and in every message: 停名, 整理券番号,
    // 運賃1..運賃6, データ7..データ150, 緯度, 経度.
    static QString columnTitle(int column);
    static bool isPositionColumn(int column) { return column == kLatColumn || column == kLonColumn; }
    // Far above what the simulator takes, so a damaged file still opens.
    static constexpr int kMaxStops = 32767;

    explicit RouteDocument(QObject* parent = nullptr);
    ~RouteDocument() override;

    // --- the fare file -----------------------------------------------------------------------
    // Reads a .hy3 file's bytes; what could be read is taken (a file cut short gives only the
    // stops it holds), the problems are listed (as fd-data check words them). False only when nothing usable was there (an I/O error).
    bool loadFare(const QByteArray& bytes, QStringList* problems = nullptr);
    // A route not read from a file: these stops, nothing to undo, every byte written from them.
    void startNew(const std::vector<StopRecord>& stops);
    // The .hy3 bytes of the document: the bytes read when nothing has changed since.
    // Fails when a name cannot be written (code page 932 cannot hold it).
    bool fareBytes(QByteArray& out, QString* error = nullptr) const;
    // The bytes just written are what the file holds now.
    void markFareSaved(const QByteArray& written);
    bool fareModified() const { return !fareUndo_.isClean(); }
    // The problems of the file as it was read (its count, a cut, names that do not convert).
    // They hold for as long as the document would write the file back as it was read; empty
    // once it would write bytes of its own.
    QStringList fileProblems() const { return writesAsRead() ? fileProblems_ : QStringList(); }
    // True while the stops hold what was read or last saved (positions may have changed).
    bool writesAsRead() const { return fareFromFile_ && (fareUndo_.isClean() || stops_ == savedStops_); }

    // --- the stops' positions ("<route>pos.csv") ------------------------------------------------
    // Reads the positions file's bytes for the stops read; nothing to undo. False (no positions)
    // when the file cannot be used; problems names what was left out.
    bool loadPositions(const QByteArray& bytes, QStringList* problems = nullptr);
    // The positions file's bytes: the stops with both halves of a position.
    QByteArray positionBytes() const;
    // The positions differ from those read or last saved: the file has to be written.
    bool positionsModified() const { return positionBytes() != savedPositions_; }
    void markPositionsSaved(const QByteArray& written) { savedPositions_ = written; }
    bool hasPositions() const;
    const StopPlace& place(int row) const { return places_[std::size_t(row)]; }
    const std::vector<StopPlace>& places() const { return places_; }
    static std::vector<StopPlace> placesOf(const std::vector<StopPosition>& positions);
    // Parses text for a position column: decimal degrees in range, or empty for none.
    static bool parseDegrees(int column, const QString& text, std::optional<double>& value, QString* error);

    // --- the announcements --------------------------------------------------------------------
    void setAnnouncements(const std::vector<TapeItem>& items, const QByteArray& original);
    const std::vector<TapeItem>& announcements() const { return tape_; }
    // Code page 932, CR LF, the text always quoted; the bytes read when nothing has changed.
    bool tapeBytes(QByteArray& out, QString* error = nullptr) const;
    void markTapeSaved(const QByteArray& written);
    bool tapeModified() const { return !tapeUndo_.isClean(); }
    void setAnnouncement(int index, const TapeItem& item);
    // Every announcement at once, as one undo step.
    void replaceAnnouncements(const std::vector<TapeItem>& items, const QString& what);
    void insertAnnouncement(int index, const TapeItem& item);
    void removeAnnouncement(int index);
    void moveAnnouncement(int index, int delta);
    // Blocks of announcements, as the stops have them (columns: text, step flag, sound flag).
    static constexpr int kTapeColumns = 3;
    QString copyTapeBlock(int top, int left, int bottom, int right) const;
    bool pasteTapeBlock(int row, int column, const QString& tsv, QString* error = nullptr);
    void insertAnnouncements(int row, int count);
    void removeAnnouncements(int row, int count);
    void duplicateAnnouncements(int row, int count);
    bool moveAnnouncements(int row, int count, int delta);
    // Why an announcement text cannot be written to the file; empty when it can.
    static QString tapeTextProblem(const QString& text);
    // The announcements that cannot be written, one line each ("放送 3: ...").
    std::vector<RouteProblem> tapeProblems() const;

    // --- stops and cells ----------------------------------------------------------------------
    int stopCount() const { return int(stops_.size()); }
    const StopRecord& stop(int row) const { return stops_[std::size_t(row)]; }
    const std::vector<StopRecord>& stops() const { return stops_; }

    // The cell as the table shows it: the name, or the number as text.
    QString cellText(int row, int column) const;
    // Parses text for a cell: any text for the name, an integer -32768..32767 otherwise.
    static bool parseCell(int column, const QString& text, QString& name, std::int16_t& value, QString* error);

    // One cell; false (nothing changed) with a message when the text does not fit the column.
    bool setCell(int row, int column, const QString& text, QString* error = nullptr);
    // A block of tab-separated rows (as a spreadsheet copies them) from (row, column); missing
    // stops are added at the end. All or nothing: the first bad cell is named in error.
    bool pasteBlock(int row, int column, const QString& tsv, QString* error = nullptr);
    QString copyBlock(int top, int left, int bottom, int right) const;
    // Copies the first row (column) of the block into the others.
    void fillDown(int top, int left, int bottom, int right);
    void fillRight(int top, int left, int bottom, int right);

    void insertStops(int row, int count);
    void removeStops(int row, int count);
    void duplicateStops(int row, int count);
    // Moves stops row..row+count-1 by delta places; false when that leaves the route.
    bool moveStops(int row, int count, int delta);
    // Writes a fare chart into data columns 1..n of every stop.
    void applyChart(const FareChart& chart, const QString& what);
    // Cells of the fare chart, each into the column of its boarding stop's ticket in the stop
    // where one gets off. Cells that hold their value already, and cells of stops that issue no
    // ticket, change nothing. One undo step; false when nothing changed.
    bool setChartCells(const std::vector<FareChart::Cell>& cells, const QString& what);
    // Replaces every stop (a new route from a chart or an import); the positions stay by row.
    void replaceStops(const std::vector<StopRecord>& stops, const QString& what);
    // The same with their positions (one for each stop).
    void replaceStops(const std::vector<StopRecord>& stops, const std::vector<StopPlace>& places, const QString& what);

    // The first stop at or after `from` whose name holds text (wrapping), or -1.
    int findStop(const QString& text, int from = 0) const;

    // --- checks -------------------------------------------------------------------------------
    std::vector<RouteProblem> problems() const;
    // Problems of one stop's cells (for marking them in the table).
    std::vector<RouteProblem> stopProblems(int row) const;
    // Missing, out-of-range and far-apart positions, once any stop has one.
    std::vector<RouteProblem> positionProblems() const;
    // Errors that keep the simulator from using the file (or the file from being written).
    bool hasErrors() const;

    QUndoStack& fareUndo() { return fareUndo_; }
    QUndoStack& tapeUndo() { return tapeUndo_; }

    // For the undo commands.
    struct Row {
        int index = 0;
        StopRecord record;
        StopPlace place;
    };
    void applyStops(const std::vector<StopRecord>& stops, const std::vector<StopPlace>& places);
    void applyRows(const std::vector<Row>& rows, int left, int right);
    void applyTape(const std::vector<TapeItem>& items);

Q_SIGNALS:
    // Rows top..bottom changed in columns left..right.
    void cellsChanged(int top, int left, int bottom, int right);
    // The stops were replaced (inserted, removed, moved).
    void stopsReset();
    void announcementsReset();

private:
    void pushStops(std::vector<StopRecord> after, std::vector<StopPlace> places, const QString& what);
    void resetPositions();

    std::vector<StopRecord> stops_;
    std::vector<StopPlace> places_;   // one for each stop
    std::vector<StopRecord> savedStops_;
    QByteArray savedPositions_;       // the positions file as read or last saved
    std::vector<TapeItem> tape_;
    QByteArray fareOriginal_;   // the bytes read; written again while unchanged
    bool fareFromFile_ = false;
    QStringList fileProblems_;
    QByteArray tapeOriginal_;
    bool tapeFromFile_ = false;
    mutable NameChecker names_;
    // Names read from the file whose bytes do not convert back the same: written as they were
    // read for as long as the name is not edited (found by its shared text, as NameChecker does).
    struct RawName {
        QString name;
        QByteArray bytes;
    };
    std::unordered_map<const void*, RawName> rawNames_;
    const RawName* rawName(const QString& name) const;
    QUndoStack fareUndo_;
    QUndoStack tapeUndo_;
};
