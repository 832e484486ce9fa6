/*
 * Picks Gothic or Mincho for a piece by classing its first character's code page 932 code.
 * typefaceFor() gets the code from signedCode() and compares it as a signed number, which puts
 * double-byte codes below zero and single bytes at 0 to 255.
 */
#include "controls/stopname/ChimeiTypeface.h"

#include "core/Cp932.h"

namespace ChimeiTypeface {

std::int16_t normalisedMode(std::int16_t fontMode)
{
    return (fontMode >= 1 && fontMode <= 4) ? fontMode : std::int16_t(0);
}

static bool isLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

std::int16_t signedCode(const QString& text)
{
    if (text.isEmpty())
        return 0;
    const QByteArray bytes = Cp932::encode(text);
    if (bytes.isEmpty())
        return 0;
    const auto b1 = static_cast<unsigned char>(bytes[0]);
    if (isLeadByte(b1) && bytes.size() >= 2) {
        const auto b2 = static_cast<unsigned char>(bytes[1]);
        // 0x88 0x9F becomes 0x889F, or -30561 signed, the lowest code of the kanji class.
        return static_cast<std::int16_t>(static_cast<std::uint16_t>((b1 << 8) | b2));
    }
    return static_cast<std::int16_t>(b1);
}

DotTypeface typefaceFor(std::int16_t fontMode, const QString& text)
{
    const std::int16_t code = signedCode(text);
    switch (normalisedMode(fontMode)) {
    case 1: return DotTypeface::Mincho;
    case 2: return isKanjiClass(code) ? DotTypeface::Gothic : DotTypeface::Mincho;
    case 3: return isKanjiClass(code) ? DotTypeface::Mincho : DotTypeface::Gothic;
    // A plain ASCII letter is positive and so outside this class: it gets Mincho, its full-width
    // form Gothic.
    case 4: return isAlphanumericClass(code) ? DotTypeface::Gothic : DotTypeface::Mincho;
    default: return DotTypeface::Gothic;
    }
}

} // namespace ChimeiTypeface
