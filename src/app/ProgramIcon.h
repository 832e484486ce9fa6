#pragma once
// The program's icon for its windows: the picture of packaging/FD-630.svg (the
// menu entry's), drawn here because Qt reads no SVG without an extra module.
#include <QIcon>

namespace ProgramIcon {

QIcon icon();

} // namespace ProgramIcon
