#pragma once
// Applies the panel-related settings to the panel's controls in one go.
#include <array>
#include <cstdint>
#include <functional>

class ChimeiCtl_B;
class M_Degit;
class QLabel;
class SettingsStore;

struct SetPropTarget {
    std::array<QLabel*, 6> lblSeiriNum{};   // ticket-number labels 1..6
    std::array<M_Degit*, 6> Degit{};        // fare digits 1..6
    std::array<M_Degit*, 2> TimeDegit{};
    ChimeiCtl_B* ChimeiCtl = nullptr;
    std::function<void(std::int16_t numMode, std::int16_t zeroPad)> SeirikenNumSet;
    std::function<std::array<bool, 3>()> backlightButtons;   // the console's OFF, ON1, ON2
    std::function<void(int index)> Option4_Click;            // the console's backlight handler
};

void SetProp(const SettingsStore& settings, const SetPropTarget& target);

// The text colour of a ticket-number label.
void setSeiriNumColour(QLabel* label, std::uint32_t oleColour);
