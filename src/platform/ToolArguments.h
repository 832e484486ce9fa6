#pragma once
// Small checks of command-line values shared by the tools.
#include <QString>
#include <optional>

namespace ToolArguments {

// A decimal integer from min to max, else nothing.
inline std::optional<int> intInRange(const QString& s, int min, int max)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    if (!ok || v < min || v > max)
        return std::nullopt;
    return v;
}

} // namespace ToolArguments
