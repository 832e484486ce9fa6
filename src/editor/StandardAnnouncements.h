#pragma once
// The announcement lines every route starts from: a greeting with the route, then "次は、<stop>です。"
// before each stop after the first (the last one called 終点), each stepping the fare display
// on and sounding the first before-announcement chime.
#include <QStringList>
#include <vector>

#include "sound/TapeItem.h"

namespace StandardAnnouncements {

std::vector<TapeItem> make(const QStringList& stopNames, const QString& route);

} // namespace StandardAnnouncements
