#pragma once
// Pieces of the common dialogs that are plain logic, apart from any window.
#include <QStringList>

#include "platform/QeltRes.h"

namespace CommonDialogs {

// Turns "description NUL pattern NUL ... NUL" into Qt name filters
// ("description (pattern ...)"); a pattern list separated by ";" becomes
// space-separated. A trailing description without a pattern is dropped.
QStringList nameFilters(const QString& filter);

// Qt's colour dialog keeps 16 custom colours; the table has 17. Entries 0..15
// go to the dialog and come back from it; entry 16 is never touched.
constexpr int kQtCustomColours = 16;
void toColourDialog(const CustomColourTable& table);
void fromColourDialog(CustomColourTable& table);

// Fills the date chooser's record from a date (day of week 0 = Sunday).
void fillPickDate(PickDate& date, int year, int month, int day, int isoDayOfWeek);

} // namespace CommonDialogs
