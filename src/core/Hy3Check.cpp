/*
 * Turns the outcome of reading a fare data file into English problem lines. The check looks first
 * at the truncation flag, then at the stored count, then at the raw bytes of the complete names,
 * so one file can yield several lines. It does no reading itself and relies on the flags and
 * counts that Hy3File::read filled in.
 */
#include "core/Hy3Check.h"

#include "core/FareTable.h"
#include "core/Hy3File.h"

namespace {

QString hexBytes(const QByteArray& raw)
{
    constexpr int kShown = 24;
    QString hex = QString::fromLatin1(raw.left(kShown).toHex(' ').toUpper());
    if (raw.size() > kShown)
        hex += QStringLiteral(" ...");
    return hex;
}

} // namespace

namespace Hy3Check {

QString truncationText(const Hy3Contents& c)
{
    if (c.count == 0)
        return QStringLiteral("the file ends inside the stop count (one byte only)");
    // With 3 complete stops out of 5, the cut lies inside stop 4.
    return QStringLiteral("the file ends inside stop %1 of %2 (complete stops: %3); the rest read as empty names "
                          "and zero values")
        .arg(c.completeRecords + 1)
        .arg(c.count)
        .arg(c.completeRecords);
}

QString uncleanNameText(int stop, const QByteArray& raw, const QString& decoded)
{
    // The bytes and the name go in with one arg call, so a percent sequence in the decoded name is
    // not taken for a placeholder.
    return QStringLiteral("stop %1: the name bytes %2 do not convert cleanly from Shift_JIS (read as \"%3\")")
        .arg(stop)
        .arg(hexBytes(raw), decoded);
}

QStringList problems(const Hy3Contents& contents)
{
    QStringList problems;
    const int n = contents.count;
    if (contents.truncated)
        problems << truncationText(contents);
    if (n == 0)
        problems << QStringLiteral("the stop count is 0: the simulator reports that the route has no data");
    else if (n < 0)
        problems << QStringLiteral("the stop count is negative (%1): the simulator rejects every start section").arg(n);
    else if (n > FareTable::kRows)
        problems << QStringLiteral("%1 stops: more than %2, the simulator rejects the file").arg(n).arg(FareTable::kRows);
    else if (n == 1)
        problems << QStringLiteral("only one stop: no start section can be entered (a route of N stops accepts 1 to N-1)");
    // rawNames is empty unless the caller set keepRawNames, and then no name is checked; a record
    // cut short is left out too.
    for (int i = 0; i < contents.completeRecords && std::size_t(i) < contents.rawNames.size(); ++i) {
        const QByteArray& raw = contents.rawNames[std::size_t(i)];
        if (!Hy3File::nameRoundTrips(raw))
            problems << uncleanNameText(i + 1, raw, contents.records[std::size_t(i)].Chimei);
    }
    return problems;
}

} // namespace Hy3Check
