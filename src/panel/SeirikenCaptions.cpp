/*
 * Computes the captions of the ticket-number row as optional values, where an empty one means the
 * label has no caption in that style. Digits become full-width characters, padded on request.
 */
#include "panel/SeirikenCaptions.h"

QString SeirikenCaptions::fullWidthNumber(int n, std::int16_t zeroPad)
{
    // Padding comes first, on ASCII digits: 3 becomes "03", then "０３".
    const QString ascii = zeroPad != 0 ? QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'))
                                       : QString::number(n);
    QString out;
    for (QChar c : ascii)
        out += (c >= u'0' && c <= u'9') ? QChar(char16_t(u'０' + (c.unicode() - u'0'))) : c;
    return out;
}

SeirikenCaptions SeirikenCaptions::compute(std::int16_t numMode, std::int16_t zeroPad)
{
    SeirikenCaptions r;
    QString text;
    switch (numMode) {
    case 2: case 3: text = QStringLiteral("な し"); break;
    case 4: case 5: text = QStringLiteral("無 券"); break;
    case 6: case 7: text = QStringLiteral("券なし"); break;
    case 8: case 9: text = QStringLiteral("券無し"); break;
    default: break;
    }
    // Styles 10 and up have a blank first caption, which is still set and so replaces an older
    // one.
    r.firstIsText = numMode >= 2;
    if (r.firstIsText)
        r.firstText = text;

    if (numMode == 0) {
        for (int n = 1; n <= 6; ++n)
            r.number[std::size_t(n)] = fullWidthNumber(n, zeroPad);
    } else if (numMode == 1) {
        for (int n = 0; n <= 5; ++n)
            r.number[std::size_t(n + 1)] = fullWidthNumber(n, zeroPad);
    } else if (numMode >= 2 && numMode <= 11) {
        // Labels 2 to 6 read 1 to 5 in the even styles and 2 to 6 in the odd ones.
        const int offset = numMode % 2 == 0 ? 0 : 1;
        for (int n = 1; n <= 5; ++n)
            r.number[std::size_t(n + 1)] = fullWidthNumber(n + offset, zeroPad);
    }
    return r;
}
