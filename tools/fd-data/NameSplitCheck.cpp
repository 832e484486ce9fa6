/*
 * Walks the raw names and the decoded records side by side by index: the raw name shows which
 * characters are cut, the record supplies the readable name, and a stop without a cut gives no
 * line.
 */
#include "NameSplitCheck.h"

#include <algorithm>

#include "core/Hy3File.h"
#include "core/NamePieces.h"

namespace NameSplitCheck {

QStringList warnings(const Hy3Contents& contents)
{
    QStringList lines;
    const std::size_t n = std::min(contents.rawNames.size(), contents.records.size());
    for (std::size_t i = 0; i < n && int(i) < contents.completeRecords; ++i) {
        const QStringList split = NamePieces::splitDoubleByteCharacters(contents.rawNames[i]);
        if (split.isEmpty())
            continue;
        QStringList quoted;
        for (const QString& c : split)
            quoted << QStringLiteral("\"%1\"").arg(c);
        // Name and list go in through one arg call, so a "%3" inside a stop name stays plain text.
        lines << QStringLiteral("warning: stop %1 \"%2\": the stop-name display cuts %3 in two (an odd number "
                                "of half-width characters stands before), so the panel shows them garbled")
                     .arg(int(i) + 1)
                     .arg(contents.records[i].Chimei, quoted.join(QStringLiteral(", ")));
    }
    return lines;
}

} // namespace NameSplitCheck
