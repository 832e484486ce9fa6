#pragma once
// Which of the two dot typefaces draws a piece, from FontMode and the piece's
// character code.
#include <QString>
#include <cstdint>

enum class DotTypeface { Gothic, Mincho };

namespace ChimeiTypeface {

// FontMode as the rules read it: 1 to 4 stay, anything else acts as 0.
std::int16_t normalisedMode(std::int16_t fontMode);

// Code page 932 code of the first character as a signed 16-bit number: a
// double-byte character is lead * 256 + trail (negative), a single byte its
// value 0..255. A character outside the code page counts as "?". Empty text: 0.
std::int16_t signedCode(const QString& text);

// Double-byte codes 0x889F..0xFFFF and every single-byte character.
constexpr bool isKanjiClass(std::int16_t code) { return code >= -30561; }

// Double-byte codes 0x824F..0x829A: full-width digits and Latin letters.
constexpr bool isAlphanumericClass(std::int16_t code) { return code >= -32177 && code <= -32102; }

// Typeface of the (already replaced) text under fontMode.
DotTypeface typefaceFor(std::int16_t fontMode, const QString& text);

} // namespace ChimeiTypeface
