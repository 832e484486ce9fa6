/*
 * Table tests for the text a digit display shows and for the limits on its settings.
 * DegitText::visible turns a value into text in steps: the zero rules, zero filling, the shift,
 * and last the cut to the number of places. DegitLimits is checked on its own at the edges of each
 * range. Neither needs a widget.
 */
#include <gtest/gtest.h>

#include "controls/digit/DegitLimits.h"
#include "controls/digit/DegitText.h"

namespace {

struct TextCase {
    const char* name;
    QVariant value;
    // Given as keta, zeroMode, shift and fillZero. With {4, 0, 1, 2}, the value 5 is filled to
    // "05" and shifted to "05 ". With {3, 0, 1, 0}, 120 becomes "120 " and loses its left digit:
    // "20 ".
    DegitText::Settings settings;
    // Not padded on the left to the number of places: 5 filled to two digits and shifted by one
    // gives three characters, even with four places.
    QString expected;
};

QString s(const char* text) { return QString::fromUtf8(text); }

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class DegitTextTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(DegitTextTable, ShowsExpectedText)
{
    const TextCase& c = GetParam();
    // The zero rules come before the fill. In mode 3, -1 turns into 0 and fills to "000"; in mode
    // 0, zero turns into the empty text, which is not filled.
    EXPECT_EQ(DegitText::visible(c.value, c.settings), c.expected) << c.name;
}

// keta, zeroMode, shift, fillZero
const TextCase kCases[] = {
    {"TooLongKeepsRightmost", 1230, {3, 0, 0, 0}, s("230")},
    {"ShiftOneTwoDigits", 12, {3, 0, 1, 0}, s("12 ")},
    {"ShiftOneThreeDigitsDropsLeft", 120, {3, 0, 1, 0}, s("20 ")},
    {"ShiftWithFill", 5, {4, 0, 1, 2}, s("05 ")},

    {"Mode0Zero", 0, {3, 0, 0, 0}, s("")},
    {"Mode0Empty", s(""), {3, 0, 0, 0}, s("")},
    {"Mode0Invalid", QVariant(), {3, 0, 0, 0}, s("")},
    {"Mode0MinusOne", -1, {3, 0, 0, 0}, s("-1")},
    {"Mode0DoubleZero", 0.0, {3, 0, 0, 0}, s("")},
    {"Mode1Zero", 0, {3, 1, 0, 0}, s("0")},
    {"Mode1Empty", s(""), {3, 1, 0, 0}, s("0")},
    {"Mode1MinusOne", -1, {3, 1, 0, 0}, s("-1")},
    {"Mode2MinusOne", -1, {3, 2, 0, 0}, s("0")},
    {"Mode2Zero", 0, {3, 2, 0, 0}, s("")},
    {"Mode2Empty", s(""), {3, 2, 0, 0}, s("")},
    {"Mode3MinusOne", -1, {3, 3, 0, 0}, s("0")},
    {"Mode3Zero", 0, {3, 3, 0, 0}, s("0")},
    {"Mode3Empty", QVariant(), {3, 3, 0, 0}, s("0")},
    {"NegativeModeNoRule", 0, {3, -1, 0, 0}, s("0")},
    {"NegativeModeEmptyStays", s(""), {3, -1, 0, 0}, s("")},
    {"Mode3MinusOneFilled", -1, {3, 3, 0, 3}, s("000")},
    {"Mode0ZeroNotFilled", 0, {3, 0, 0, 3}, s("")},

    // Texts are shown as written; only the empty text is "empty" to the zero rules.
    {"TextZeroIsText", s("0"), {3, 0, 0, 0}, s("0")},
    {"TextMinusOneIsText", s("-1"), {3, 2, 0, 0}, s("-1")},
    {"SpaceUntouched", s(" "), {3, 3, 0, 3}, s(" ")},
    {"SpaceWithShift", s(" "), {3, 0, 1, 0}, s("  ")},

    {"FillFive", 5, {3, 0, 0, 3}, s("005")},
    {"FillNegativeSignInFront", -5, {4, 0, 0, 3}, s("-005")},
    {"FillShorterThanNumber", 1234, {4, 0, 0, 2}, s("1234")},
    {"FillNumericTextKeepsItsZeros", s("00123"), {6, 0, 0, 3}, s("00123")},
    {"FillNumericTextPadded", s("00123"), {6, 0, 0, 6}, s("000123")},
    {"FillNumericTextSpaces", s(" 5 "), {3, 0, 0, 3}, s("005")},
    {"FillNumericTextPlus", s("+7"), {3, 0, 0, 2}, s("07")},
    {"FillDecimalPadsIntegerPart", 2.5, {5, 0, 0, 3}, s("002.5")},
    {"FillLeavesNonNumericText", s("A1"), {3, 0, 0, 3}, s("A1")},
    {"NegativeFillIsNone", 5, {3, 0, 0, -2}, s("5")},
    {"NegativeShiftIsNone", 5, {3, 0, -1, 0}, s("5")},

    {"DoubleIntegral", 9.0, {3, 0, 0, 0}, s("9")},
    {"DoubleFraction", 2.5, {3, 0, 0, 0}, s("2.5")},
    {"DoubleNegativeZero", -0.0, {3, 1, 0, 0}, s("0")},
    {"Int16", QVariant::fromValue<short>(-120), {4, 0, 0, 0}, s("-120")},
    {"LongLong", QVariant::fromValue<qlonglong>(987654321), {3, 0, 0, 0}, s("321")},
    {"EightsText", s("8888"), {4, 0, 0, 0}, s("8888")},
};

// Uses the names as test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Rules, DegitTextTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DegitText, NumericTextRecognition)
{
    // Spaces around the number, one leading sign and a point at either end are allowed.
    for (const char* yes : {"0", "00000", "-1", " 12 ", "+3", "1.5", ".5", "7."})
        EXPECT_TRUE(DegitText::isNumericText(s(yes))) << yes;
    // An exponent, an inner space, a trailing sign and a full-width digit each make the text
    // non-numeric, so zero filling leaves it as it is.
    for (const char* no : {"", " ", "-", "1-", "1a", "1e3", "--1", "1 2", "０"})
        EXPECT_FALSE(DegitText::isNumericText(s(no))) << no;
}

TEST(DegitLimits, FitsSetterValues)
{
    // Outside 1..15 the number of places falls back to 4, not to the nearest limit.
    EXPECT_EQ(DegitLimits::fitKeta(0), 4);
    EXPECT_EQ(DegitLimits::fitKeta(16), 4);
    EXPECT_EQ(DegitLimits::fitKeta(-3), 4);
    EXPECT_EQ(DegitLimits::fitKeta(1), 1);
    EXPECT_EQ(DegitLimits::fitKeta(15), 15);
    EXPECT_EQ(DegitLimits::fitDegitSize(7), 0);
    EXPECT_EQ(DegitLimits::fitDegitSize(-1), 0);
    EXPECT_EQ(DegitLimits::fitDegitSize(3), 3);
    EXPECT_EQ(DegitLimits::fitZeroMode(5), 0);
    // Modes above 3 become 0, but negative ones are kept; they mean that no zero rule applies.
    EXPECT_EQ(DegitLimits::fitZeroMode(4), 0);
    EXPECT_EQ(DegitLimits::fitZeroMode(3), 3);
    EXPECT_EQ(DegitLimits::fitZeroMode(-2), -2);
    // The largest shift is one less than the number of places, so at least one place stays for the
    // value. With one place, no shift is left.
    EXPECT_EQ(DegitLimits::fitShift(3, 3), 2);
    EXPECT_EQ(DegitLimits::fitShift(-1, 3), 0);
    EXPECT_EQ(DegitLimits::fitShift(1, 1), 0);
    EXPECT_EQ(DegitLimits::fitFillZero(9, 3), 3);
    // Only the upper end is limited here. A negative fill is kept and later counts as no filling.
    EXPECT_EQ(DegitLimits::fitFillZero(-4, 3), -4);
}

} // namespace
