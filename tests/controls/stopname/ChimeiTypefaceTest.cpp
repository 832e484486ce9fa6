/*
 * Checks how the first character of a text becomes a signed code, which class that code falls in,
 * and which of two faces a font mode then picks for the text. Both tests are tables run through
 * one loop, with a trace that names the failing row. The class results in the first table explain
 * the faces expected in the second, so a change to a class boundary can break both.
 */
#include "controls/stopname/ChimeiTypeface.h"

#include <gtest/gtest.h>

using ChimeiTypeface::isAlphanumericClass;
using ChimeiTypeface::isKanjiClass;
using ChimeiTypeface::signedCode;

TEST(ChimeiTypeface, SignedCodeAndClasses)
{
    // A double-byte code is read as a signed 16-bit number, so those in this table come out
    // negative: 0x889F is 34975, and 34975 - 65536 = -30561. Single bytes stay positive, as with
    // 0xB1, which is 177.
    struct Row {
        QString text;
        int code;
        bool kanji, alnum;
    } rows[] = {
        {QStringLiteral("A"), 65, true, false},             // single bytes are in the kanji class
        {QStringLiteral("ｱ"), 0xB1, true, false},
        {QStringLiteral("Ab"), 65, true, false},            // first character only
        {QStringLiteral("亜"), -30561, true, false},        // 0x889F, first kanji
        {QStringLiteral("ぁ"), -32097, false, false},       // 0x829F, just past the letters
        {QStringLiteral("あ"), -32096, false, false},       // 0x82A0
        {QStringLiteral("０"), -32177, false, true},        // 0x824F, first of the class
        {QStringLiteral("Ａ"), -32160, false, true},        // 0x8260
        {QStringLiteral("ｚ"), -32102, false, true},        // 0x829A, last of the class
        {QStringLiteral("・"), -32443, false, false},       // 0x8145
        {QStringLiteral("丨"), -1432, true, false},         // 0xFA68, what "ー" is drawn as
        {QStringLiteral("腕"), -26510, true, false},        // 0x9872
        {QStringLiteral("\u0100"), 63, true, false},        // outside the code page: "?"
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        EXPECT_EQ(signedCode(r.text), r.code);
        EXPECT_EQ(isKanjiClass(signedCode(r.text)), r.kanji);
        EXPECT_EQ(isAlphanumericClass(signedCode(r.text)), r.alnum);
    }
}

TEST(ChimeiTypeface, FontModeRules)
{
    constexpr auto G = DotTypeface::Gothic;
    constexpr auto M = DotTypeface::Mincho;
    // Mode 0 is all gothic and 1 all mincho; -1, 5 and 7 act as 0. Mode 2 gives gothic to the
    // kanji class only, mode 3 is its reverse, and mode 4 gives gothic to the full-width
    // alphanumerics only. Hence "A" and "Ａ" part ways under mode 2: the single byte counts as
    // kanji, the full-width letter does not.
    struct Row {
        std::int16_t mode;
        QString text;
        DotTypeface face;
    } rows[] = {
        {0, QStringLiteral("駅"), G}, {0, QStringLiteral("あ"), G},  {0, QStringLiteral("A"), G},
        {-1, QStringLiteral("駅"), G}, {7, QStringLiteral("あ"), G}, {5, QStringLiteral("Ａ"), G},
        {1, QStringLiteral("駅"), M}, {1, QStringLiteral("Ａ"), M},  {1, QStringLiteral("A"), M},
        {2, QStringLiteral("駅"), G}, {2, QStringLiteral("A"), G},   {2, QStringLiteral("あ"), M},
        {2, QStringLiteral("丨"), G}, {2, QStringLiteral("Ａ"), M},
        {3, QStringLiteral("駅"), M}, {3, QStringLiteral("A"), M},   {3, QStringLiteral("あ"), G},
        {3, QStringLiteral("丨"), M},
        {4, QStringLiteral("Ａ"), G}, {4, QStringLiteral("０"), G},  {4, QStringLiteral("A"), M},
        {4, QStringLiteral("駅"), M}, {4, QStringLiteral("あ"), M},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " " << r.text.toStdString());
        EXPECT_EQ(ChimeiTypeface::typefaceFor(r.mode, r.text), r.face);
    }
}
