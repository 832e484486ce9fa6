#pragma once
// The settings file keeps paths in code page 932: a character it cannot hold
// is saved as "?", and the path is lost at the next start. The options pages
// say so the moment such a path is typed or chosen.
#include <QString>
#include <QStringList>

namespace PathNote {

// The note for the paths of one page; empty when every one of them can be kept.
QString note(const QStringList& paths);

} // namespace PathNote
