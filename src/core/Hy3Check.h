#pragma once
// What keeps a fare data file from working in the simulator, in the words fd-data prints.
#include <QString>
#include <QStringList>

struct Hy3Contents;

namespace Hy3Check {

// A file cut short: where it ends and how the rest reads.
QString truncationText(const Hy3Contents& contents);

// A name whose stored bytes do not convert cleanly from code page 932.
QString uncleanNameText(int stop, const QByteArray& raw, const QString& decoded);

// Every problem of a file read with its raw names kept: a file cut short, a count of 0, a
// negative count, more than 301 stops, a single stop, names that do not convert cleanly.
QStringList problems(const Hy3Contents& contents);

} // namespace Hy3Check
