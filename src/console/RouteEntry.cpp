/*
 * Turns typed route and section texts into numbers and applies keypad presses to the two label
 * texts. Both conversions use one reader that skips spaces and stops at the first other non-digit,
 * so 12A reads as 12 and A as 0.
 */
#include "console/RouteEntry.h"

namespace {

// Leading decimal digits of text as a number (blanks skipped), like a numeric read of a text.
qint64 numericValue(const QString& text)
{
    qint64 v = 0;
    for (QChar c : text) {
        if (c == u' ')
            continue;
        if (c < u'0' || c > u'9')
            break;
        // v is at most 1,000,000,000 before this step, so the result cannot pass 10,000,000,009,
        // well within qint64.
        v = v * 10 + (c.unicode() - u'0');
        if (v > 1'000'000'000)
            break;
    }
    return v;
}

} // namespace

namespace RouteEntry {

std::int16_t startSection(const QString& sectionText)
{
    const qint64 v = numericValue(sectionText);
    if (v == 0)
        return 1;
    if (v >= 301)
        return 300;
    return std::int16_t(v);
}

QString routeNumber(const QString& routeText)
{
    return QString::number(numericValue(routeText));
}

QString withSeparator(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder;
    return folder + u'/';
}

} // namespace RouteEntry

void Keypad::press(int index, QString& routeLabel, QString& sectionLabel)
{
    if (index == kRouteButton) {
        KeypadTarget = true;
        routeLabel.clear();
    } else if (index == kSectionButton) {
        KeypadTarget = false;
        sectionLabel.clear();
    } else if (index >= 0 && index <= 9) {
        QString& target = KeypadTarget ? routeLabel : sectionLabel;
        const int max = KeypadTarget ? 5 : 3;
        // A full text ignores further digits until its own button clears it.
        if (target.size() < max)
            target += QChar(char16_t(u'0' + index));
    }
}
