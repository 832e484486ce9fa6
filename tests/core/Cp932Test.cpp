#include "core/Cp932.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    QString text;
    QByteArray bytes;
};

TEST(Cp932, EncodesAndDecodesWindowsMappings)
{
    const Case cases[] = {
        {"ascii", QStringLiteral("A1 "), QByteArray("A1 ")},
        {"halfwidth kana", QStringLiteral("ｱｲ"), QByteArray("\xB1\xB2")},
        {"hiragana", QStringLiteral("あ"), QByteArray("\x82\xA0")},
        {"kanji", QStringLiteral("系統"), QByteArray("\x8C\x6E\x93\x9D")},
        {"wave dash is FF5E", QStringLiteral("～"), QByteArray("\x81\x60")},
        {"fullwidth minus", QStringLiteral("－"), QByteArray("\x81\x7C")},
        {"parallel", QStringLiteral("∥"), QByteArray("\x81\x61")},
        {"circled one (NEC row)", QStringLiteral("①"), QByteArray("\x87\x40")},
        {"IBM extension", QStringLiteral("髙"), QByteArray("\xFB\xFC")},
        {"prolonged mark", QStringLiteral("ー"), QByteArray("\x81\x5B")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Cp932::encode(c.text), c.bytes);
        EXPECT_EQ(Cp932::decode(c.bytes), c.text);
    }
}

TEST(Cp932, UnrepresentableCharactersBecomeOneQuestionMarkEach)
{
    EXPECT_EQ(Cp932::encode(QStringLiteral("a€b😀c")), QByteArray("a?b?c"));
    EXPECT_FALSE(Cp932::canEncode(QStringLiteral("€")));
    EXPECT_TRUE(Cp932::canEncode(QStringLiteral("停留所")));
}

TEST(Cp932, LongTextsConvertWholeWhereverTheirCharactersFall)
{
    // Texts far longer than what the converter takes at a time, each shifted by a few bytes so
    // that two- and three-byte characters fall across every boundary.
    for (int shift = 0; shift < 4; ++shift) {
        SCOPED_TRACE(shift);
        const QString prefix(shift, u'x');
        const QString text = prefix + QStringLiteral("駅ｱ€a髙").repeated(700);
        const QByteArray bytes = QByteArray(shift, 'x') + QByteArray("\x89\x77\xB1?a\xFB\xFC").repeated(700);
        EXPECT_EQ(Cp932::encode(text), bytes);
        EXPECT_EQ(Cp932::decode(bytes), prefix + QStringLiteral("駅ｱ?a髙").repeated(700));
        EXPECT_EQ(Cp932::decode(bytes + "\x82"), Cp932::decode(bytes) + u'\u30FB');   // lone lead byte at the end
        const QString clean = prefix + QStringLiteral("駅ｱa髙").repeated(700);
        EXPECT_TRUE(Cp932::canEncode(clean));
        EXPECT_FALSE(Cp932::canEncode(clean + u'€'));
    }
}

TEST(Cp932, InvalidBytesDecodeToTheDefaultCharacter)
{
    EXPECT_EQ(Cp932::decode(QByteArray("A\x82")), QStringLiteral("A・"));       // lone lead byte
    EXPECT_EQ(Cp932::decode(QByteArray("\x82 B")), QStringLiteral("・ B"));     // lead without trail
    EXPECT_EQ(Cp932::decode(QByteArray()), QString());
}

TEST(Cp932, EveryDoubleByteCodeRoundTrips)
{
    // Every pair that decodes to a real character encodes back to a pair that
    // decodes to the same character (the NEC/IBM duplicates map to one form).
    int checked = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0)
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            QByteArray pair;
            pair.append(char(lead)).append(char(trail));
            const QString s = Cp932::decode(pair);
            if (s == QStringLiteral("・") && pair != QByteArray("\x81\x45"))
                continue;
            ASSERT_EQ(s.size(), 1) << lead << " " << trail;
            EXPECT_EQ(Cp932::decode(Cp932::encode(s)), s);
            ++checked;
        }
    }
    EXPECT_GT(checked, 7000);
}

} // namespace
