/*
 * Builds a new route's announcement list in stop order from the stop names, leaving the route
 * number out of the greeting when it is empty.
 */
#include "editor/StandardAnnouncements.h"

namespace StandardAnnouncements {

std::vector<TapeItem> make(const QStringList& stopNames, const QString& route)
{
    std::vector<TapeItem> lines;
    const QString greeting = route.isEmpty()
                               ? QStringLiteral("ご乗車ありがとうございます。")
                               : QStringLiteral("ご乗車ありがとうございます。このバスは%1系統です。").arg(route);
    lines.push_back({greeting, 0, 0});
    // With no names or one, only the greeting results; three names give two more lines, the second
    // worded as the terminus.
    for (int i = 1; i < stopNames.size(); ++i) {
        const bool last = i + 1 == stopNames.size();
        const QString text = last ? QStringLiteral("次は、終点、%1です。").arg(stopNames.at(i))
                                  : QStringLiteral("次は、%1です。").arg(stopNames.at(i));
        lines.push_back({text, 1, 1});
    }
    return lines;
}

} // namespace StandardAnnouncements
