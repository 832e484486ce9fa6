#include "platform/QeltRes.h"

#include <gtest/gtest.h>

TEST(ByteFunctions, LenBCountsCodePage932Bytes)
{
    EXPECT_EQ(LenB_ASCII(QString()), 0);
    EXPECT_EQ(LenB_ASCII(QStringLiteral("ABC")), 3);
    EXPECT_EQ(LenB_ASCII(QStringLiteral("駅前")), 4);
    EXPECT_EQ(LenB_ASCII(QStringLiteral("JR駅ｱ")), 5);
}

TEST(ByteFunctions, MidBCutsByBytes)
{
    const QString mixed = QStringLiteral("AB駅Cｱ前");  // A B 駅(2) C ｱ 前(2) = 8 bytes
    struct Row {
        int start, length;
        QString expected;
    } rows[] = {
        {1, 2, QStringLiteral("AB")},
        {3, 2, QStringLiteral("駅")},
        {5, 2, QStringLiteral("Cｱ")},
        {7, 2, QStringLiteral("前")},
        {8, 2, QStringLiteral("O")},    // the trail byte 0x4F of 前 alone reads as "O"
        {9, 2, QString()},              // past the end
        {0, 2, QString()},
        {2, 2, QStringLiteral("B・")},  // splits 駅: lead byte alone
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.start);
        EXPECT_EQ(MidB_ASCII(mixed, r.start, r.length), r.expected);
    }
}
