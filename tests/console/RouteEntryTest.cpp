/*
 * Pins the rules for what is typed on the console: how section and route texts become numbers, how
 * a folder path gets its separator, and how pad presses reach a field. Each table row is an input
 * with its expected result. Keypad remembers the chosen target between presses, while the texts
 * belong to the caller.
 */
#include "console/RouteEntry.h"

#include <gtest/gtest.h>

TEST(RouteEntry, SectionTextBecomesAStartSection)
{
    // Leading zeros are ignored and the result is held to 1..300, so empty and zero give 1, and
    // 999 gives 300.
    struct Row { const char* text; int section; } rows[] = {
        {"", 1}, {"000", 1}, {"0", 1}, {"012", 12}, {"1", 1}, {"300", 300}, {"301", 300}, {"999", 300}};
    for (const Row& r : rows)
        EXPECT_EQ(RouteEntry::startSection(QString::fromLatin1(r.text)), r.section) << r.text;
}

TEST(RouteEntry, RouteNumberDropsLeadingZeros)
{
    // A text of zeros alone, or none, still gives one digit, "0".
    struct Row { const char* text; const char* number; } rows[] = {
        {"00123", "123"}, {"123", "123"}, {"", "0"}, {"00000", "0"}, {"99999", "99999"}, {"10", "10"}};
    for (const Row& r : rows)
        EXPECT_EQ(RouteEntry::routeNumber(QString::fromLatin1(r.text)), QString::fromLatin1(r.number)) << r.text;
}

TEST(RouteEntry, FolderGetsOneSeparator)
{
    EXPECT_EQ(RouteEntry::withSeparator(QString()), QString());
    EXPECT_EQ(RouteEntry::withSeparator(QStringLiteral("/data/fares")), QStringLiteral("/data/fares/"));
    EXPECT_EQ(RouteEntry::withSeparator(QStringLiteral("/data/fares/")), QStringLiteral("/data/fares/"));
    // A closing backslash counts as a separator too, so no slash is added after it.
    EXPECT_EQ(RouteEntry::withSeparator(QStringLiteral("D:\\tape\\")), QStringLiteral("D:\\tape\\"));
}

TEST(Keypad, DigitsGoToTheTargetUpToItsPlaces)
{
    // The route takes five digits and the section three; further digits are ignored. In the fourth
    // row, choosing the route again makes the next digit replace "12" with "9", while section "4"
    // stays.
    struct Row {
        std::vector<int> presses;
        const char* route;
        const char* section;
    } rows[] = {
        {{Keypad::kRouteButton, 1, 2, 3, 4, 5, 6}, "12345", ""},
        {{7, 8}, "", "78"},                                       // before any target: the section
        {{1, 2, 3, 4}, "", "123"},
        {{Keypad::kRouteButton, 1, 2, Keypad::kSectionButton, 4, Keypad::kRouteButton, 9}, "9", "4"},
        {{Keypad::kSectionButton, 0, 1, 2}, "", "012"},
    };
    for (const Row& r : rows) {
        // A new pad for each row, so that no target is carried over from the row before.
        Keypad k;
        QString route;
        QString section;
        for (int p : r.presses)
            k.press(p, route, section);
        EXPECT_EQ(route, QString::fromLatin1(r.route));
        EXPECT_EQ(section, QString::fromLatin1(r.section));
    }
}
