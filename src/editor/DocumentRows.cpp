/*
 * Forwards the general row operations of TableRows to the matching calls of RouteDocument, so that
 * one set of table actions serves both stops and announcements. Nothing is cached or checked on
 * the way: arguments, results and error texts pass through unchanged, and limits are left to the
 * document.
 */
#include "editor/DocumentRows.h"

#include "editor/RouteDocument.h"

int StopRows::rowCount() const { return doc_.stopCount(); }
int StopRows::columnCount() const { return RouteDocument::kColumnCount; }
// Stops are undone on the fare stack and announcements on the tape stack, so the two tabs have
// separate histories.
QUndoStack& StopRows::undoStack() { return doc_.fareUndo(); }
QString StopRows::copyBlock(int top, int left, int bottom, int right) const { return doc_.copyBlock(top, left, bottom, right); }
bool StopRows::pasteBlock(int row, int column, const QString& tsv, QString* error) { return doc_.pasteBlock(row, column, tsv, error); }
void StopRows::insertRows(int row, int count) { doc_.insertStops(row, count); }
void StopRows::removeRows(int row, int count) { doc_.removeStops(row, count); }
void StopRows::duplicateRows(int row, int count) { doc_.duplicateStops(row, count); }
bool StopRows::moveRows(int row, int count, int delta) { return doc_.moveStops(row, count, delta); }
// Filling is forwarded for stops only; announcements keep what TableRows itself provides.
void StopRows::fillDown(int top, int left, int bottom, int right) { doc_.fillDown(top, left, bottom, right); }
void StopRows::fillRight(int top, int left, int bottom, int right) { doc_.fillRight(top, left, bottom, right); }

int AnnouncementRows::rowCount() const { return int(doc_.announcements().size()); }
// This has to agree with the three columns AnnouncementModel shows, since cell positions from the
// table are used as block coordinates.
int AnnouncementRows::columnCount() const { return RouteDocument::kTapeColumns; }
QUndoStack& AnnouncementRows::undoStack() { return doc_.tapeUndo(); }
QString AnnouncementRows::copyBlock(int top, int left, int bottom, int right) const
{
    return doc_.copyTapeBlock(top, left, bottom, right);
}
bool AnnouncementRows::pasteBlock(int row, int column, const QString& tsv, QString* error)
{
    return doc_.pasteTapeBlock(row, column, tsv, error);
}
void AnnouncementRows::insertRows(int row, int count) { doc_.insertAnnouncements(row, count); }
void AnnouncementRows::removeRows(int row, int count) { doc_.removeAnnouncements(row, count); }
void AnnouncementRows::duplicateRows(int row, int count) { doc_.duplicateAnnouncements(row, count); }
bool AnnouncementRows::moveRows(int row, int count, int delta) { return doc_.moveAnnouncements(row, count, delta); }
