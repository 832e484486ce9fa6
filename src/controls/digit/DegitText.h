#pragma once
// What a digit control shows: the value after the zero rule, the zero fill and
// the shift, cut to the rightmost cells. No drawing here.
//
// Values: an invalid QVariant or an empty text is empty; integer and floating
// types are numbers; anything else is text. A text counts as a number only for
// the zero fill ("00123", " 5", "-7"); the zero rules match numbers and the empty
// text only, so a host that writes the text "0" or "-1" gets exactly that shown.
#include <QString>
#include <QVariant>

class DegitText {
public:
    struct Settings {
        int keta = 4;
        int zeroMode = 0;
        int shift = 0;
        int fillZero = 0;
    };

    // The text drawn right-aligned over the unlit cells (at most keta characters).
    static QString visible(const QVariant& value, const Settings& s);
    // The same before cutting to keta characters.
    static QString working(const QVariant& value, const Settings& s);

    // Ordinary decimal form: 120, 8, -1, 9 for 9.0, 2.5.
    static QString numberText(double v);
    // A text that reads as a plain decimal number, optionally signed and padded with spaces.
    static bool isNumericText(const QString& text);
    // Pads the integer digits of a numeric text to at least `digits`, sign in front.
    static QString fillZeros(const QString& numericText, int digits);
};
