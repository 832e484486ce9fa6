/*
 * Checks which double-byte characters of a name fall across the border between two-byte pieces,
 * given either as text or as raw Shift_JIS bytes.
 */
#include "core/NamePieces.h"

#include <gtest/gtest.h>

namespace {

TEST(NamePieces, ReportsTheDoubleByteCharactersThatStraddleTwoPieces)
{
    struct Case {
        const char* name;
        QString text;
        QStringList split;
    };
    // Only the offset matters: a double-byte character is split when it starts at an odd byte. In
    // P駐A車, 駐 takes bytes 1 and 2 and is split; A at byte 3 makes the offset even again, so 車 at
    // bytes 4 and 5 stays whole.
    const Case cases[] = {
        {"all full-width", QStringLiteral("駅前"), {}},
        {"even half-width run first", QStringLiteral("JR駅東口"), {}},
        {"half-width kana only", QStringLiteral("ｼﾃｨﾎｰﾙ"), {}},
        {"odd run shifts every following character", QStringLiteral("ABCモール"),
         {QStringLiteral("モ"), QStringLiteral("ー"), QStringLiteral("ル")}},
        {"an odd run after full-width text", QStringLiteral("第2ﾀ前"), {}},
        {"a second odd run puts it right again", QStringLiteral("P駐A車"), {QStringLiteral("駐")}},
        {"trailing half-width byte is harmless", QStringLiteral("駐車場A"), {}},
        {"empty", QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NamePieces::splitDoubleByteCharacters(c.text), c.split);
    }
}

TEST(NamePieces, RawBytesWithALoneLeadByteAtTheEndReportNothingForIt)
{
    // "A" then the lead byte of a character cut off by the end of the name.
    EXPECT_TRUE(NamePieces::splitDoubleByteCharacters(QByteArray("A\x82")).isEmpty());
    // "A" then "あ" (82 A0): starts on byte 1.
    EXPECT_EQ(NamePieces::splitDoubleByteCharacters(QByteArray("A\x82\xA0")), QStringList{QStringLiteral("あ")});
}

} // namespace
