#pragma once
// fd-data check: stop names whose two-byte pieces cut a double-byte character,
// which the panel's stop-name display then shows garbled.
#include <QStringList>

struct Hy3Contents;

namespace NameSplitCheck {

// One line per such stop (read with raw names kept): the stop, its name and the
// characters cut.
QStringList warnings(const Hy3Contents& contents);

} // namespace NameSplitCheck
