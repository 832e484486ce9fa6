#pragma once
#include <cstdint>

// The console's saved state (the settings file's console record), in file order.
struct ConsoleSettings {
    std::int16_t EntryMode = 0;
    std::int32_t ScrollSpeed = 1;     // HScroll1(0)
    std::int32_t ScrollInterval = 0;  // HScroll1(1)
    std::int16_t LateNight = 0;       // Check2
    std::int16_t PreviewOpen = 0;     // Check4
    std::int32_t Left = 0;            // twips
    std::int32_t Top = 0;             // twips
};

// The panel window's saved position in twips.
struct PanelPosition {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
};

// Per fare digit: Shift, ZeroMode, FillZero, in file order.
struct DigitColumnFormat {
    std::int16_t Shift = 0;
    std::int16_t ZeroMode = 0;
    std::int16_t FillZero = 0;
};
