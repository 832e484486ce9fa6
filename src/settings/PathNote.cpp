/*
 * Gathers the distinct characters that code page 932 cannot hold, in order of first appearance
 * across the paths, and quotes them together in one Japanese warning.
 */
#include "settings/PathNote.h"

#include "core/Cp932.h"

namespace PathNote {

QString note(const QStringList& paths)
{
    QStringList chars;
    for (const QString& p : paths)
        for (const QString& c : Cp932::unencodable(p))
            if (!chars.contains(c))
                chars << c;
    if (chars.isEmpty())
        return {};
    return QStringLiteral("設定ファイル（Shift_JIS）に保存できない文字「%1」がパスにあります。"
                          "この設定は今回だけ使われ、次の起動時には失われます。")
        .arg(chars.join(QStringLiteral("」「")));
}

} // namespace PathNote
