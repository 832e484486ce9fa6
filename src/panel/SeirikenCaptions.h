#pragma once
// Captions of the ticket-number row for one numbering style.
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

struct SeirikenCaptions {
    // First label: 17 pt at top 18 for the number styles, 13 pt at top 20 for the text styles.
    bool firstIsText = false;
    std::optional<QString> firstText;            // the caption of a text style
    std::array<std::optional<QString>, 7> number; // 1..6: the number caption, when numbered

    static SeirikenCaptions compute(std::int16_t numMode, std::int16_t zeroPad);

    // A number in full-width digits, two digits when zeroPad is non-zero.
    static QString fullWidthNumber(int n, std::int16_t zeroPad);
};
