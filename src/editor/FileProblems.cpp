/*
 * Turns what was recorded while reading a fare data file into messages: a file that ends early,
 * then an unusual stop count, then names whose bytes do not survive Shift_JIS. The three checks
 * are independent, so one file can give several lines, and an empty list means none applied.
 */
#include "editor/FileProblems.h"

#include "core/FareTable.h"
#include "core/Hy3File.h"

namespace FileProblems {

QStringList describe(const Hy3Contents& c)
{
    QStringList found;
    const int n = c.count;
    if (c.truncated) {
        if (n == 0)
            found << QStringLiteral("ファイルが停留所の数の途中で終わっています (1バイトだけです)");
        else
            found << QStringLiteral("ファイルが停留所 %1 (全 %2) の途中で終わっています。読めたのは %3 停留所で、"
                                    "残りは空の停名と 0 として読みました")
                         .arg(c.completeRecords + 1).arg(n).arg(c.completeRecords);
    }
    // At most one of these applies. A count of exactly kRows passes.
    if (n == 0)
        found << QStringLiteral("停留所の数が 0 です: シミュレータは「データの数が0」と表示します");
    else if (n < 0)
        found << QStringLiteral("停留所の数が負の値 (%1) です: シミュレータはどの区間も受け付けません").arg(n);
    else if (n > FareTable::kRows)
        found << QStringLiteral("停留所の数が %1 です: %2 を超えるのでシミュレータはこのファイルを読めません")
                     .arg(n).arg(FareTable::kRows);
    else if (n == 1)
        found << QStringLiteral("停留所が1つだけです: 入力できる区間がありません");
    // Stops at the last record read whole, since the rest hold filler: with 3 complete records,
    // indexes 0 to 2 are checked and shown as stops 1 to 3.
    for (int i = 0; i < c.completeRecords && std::size_t(i) < c.rawNames.size(); ++i) {
        const QByteArray& raw = c.rawNames[std::size_t(i)];
        if (!Hy3File::nameRoundTrips(raw))
            found << QStringLiteral("停留所 %1: 停名のバイト列 %2 は Shift_JIS として正しく読めません (「%3」と読みました)")
                         .arg(i + 1)
                         .arg(QString::fromLatin1(raw.left(24).toHex(' ').toUpper()) + (raw.size() > 24 ? QStringLiteral(" ...") : QString()),
                              c.records[std::size_t(i)].Chimei.left(40));
    }
    return found;
}

} // namespace FileProblems
