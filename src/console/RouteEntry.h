#pragma once
// Route and section entry: the arithmetic of route setting and the keypad.
#include <QString>
#include <cstdint>

namespace RouteEntry {

// The section as entered: its numeric value, 0 taken as 1, 301 or more as 300.
std::int16_t startSection(const QString& sectionText);

// The route number for file names: the numeric value without leading zeros ("" gives "0").
QString routeNumber(const QString& routeText);

// Folder with a separator appended unless it is empty or already ends in one.
QString withSeparator(const QString& folder);

} // namespace RouteEntry

// The keypad: digits go to the route (5 places) or the section (3 places).
class Keypad {
public:
    static constexpr int kRouteButton = 10;
    static constexpr int kSectionButton = 11;

    // Applies a press of button index 0..11 to the two labels' texts.
    void press(int index, QString& routeLabel, QString& sectionLabel);

    bool KeypadTarget = false;   // true: digits go to the route
};
