/*
 * Checks that written forms in announcement texts are replaced by their readings, and that what
 * the writers produce can be read back. The readings tests parse a small CSV in memory and mostly
 * apply it to whole phrases, where overlapping forms compete. The writing tests feed the bytes
 * straight back to the parser or reader and compare the results. The tests share no state.
 */
#include <gtest/gtest.h>

#include "sound/SpeechReadings.h"
#include "sound/TapeCsvReader.h"
#include "sound/TapeCsvWriter.h"

using namespace Qt::StringLiterals;

TEST(SpeechReadings, LongestWrittenFormWinsAtEachPlace)
{
    const SpeechReadings r = SpeechReadings::parse(
        "\xEF\xBB\xBF" "正門,せいもん\r\n正門前ロータリー,せいもんまえろーたりー\n前,まえ\n\n\"A,B\",えーびー\n");
    // The blank line is no entry, and the quoted "A,B" is one form with a comma in it.
    EXPECT_EQ(r.size(), 4);
    const std::vector<std::pair<QString, QString>> cases{
        {u"次は、正門前ロータリーです。"_s, u"次は、せいもんまえろーたりーです。"_s},
        {u"正門前です。"_s, u"せいもんまえです。"_s},  // no overlap: 正門 then 前
        {u"A,B行き"_s, u"えーびー行き"_s},
        {u"変わらない"_s, u"変わらない"_s},
        {QString(), QString()},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(r.apply(in), want) << in.toStdString();
}

TEST(SpeechReadings, OddLinesAreSkippedAndTheFirstReadingKept)
{
    const SpeechReadings r = SpeechReadings::parse("駅前\n,えき\n駅前,\n駅前,えきまえ\n駅前,ちがう\n\"引用\"\"符\",いんよう\n");
    // Three lines lack a comma, a form or a reading, and the second full 駅前 line loses to the
    // first.
    EXPECT_EQ(r.size(), 2);
    EXPECT_EQ(r.apply(u"駅前"_s), u"えきまえ"_s);
    EXPECT_EQ(r.apply(u"引用\"符"_s), u"いんよう"_s);
}

TEST(SpeechReadings, TwoFilesJoinedTogetherReadAsOne)
{
    // Each saved with its byte-order mark, then joined (cat a.csv b.csv).
    const SpeechReadings r = SpeechReadings::parse("\xEF\xBB\xBF駅前,えきまえ\r\n\xEF\xBB\xBF本町,ほんまち\r\n");
    // A byte-order mark left in mid-file would stick to 本町, which would then go unmatched.
    EXPECT_EQ(r.apply(u"駅前と本町"_s), u"えきまえとほんまち"_s);
}

TEST(SpeechReadings, WrittenPairsParseBack)
{
    const std::vector<std::pair<QString, QString>> pairs{
        {u"本町, 二丁目"_s, u"ほんまち"_s}, {u"\"前\""_s, u"まえ"_s}, {u"駅"_s, u"えき"_s}};
    const SpeechReadings r = SpeechReadings::parse(SpeechReadings::write(pairs));
    EXPECT_EQ(r.size(), 3);
    EXPECT_EQ(r.apply(u"本町, 二丁目の\"前\"の駅"_s), u"ほんまちのまえのえき"_s);
}

TEST(TapeCsvWriter, WhatItWritesReadsBackAsTheSameAnnouncements)
{
    const std::vector<TapeItem> items{{u"このバスは、駅前行きです。"_s, 0, 0},
                                      {u"次は、\"本町\", 二丁目です。"_s, 1, 1},
                                      {u"二行\r\nの放送"_s, -1, 3}};
    const QByteArray bytes = TapeCsvWriter::write(items);
    EXPECT_TRUE(bytes.endsWith("\",-1,3\r\n"));
    const TapeCsvResult back = TapeCsvReader::read(bytes);
    ASSERT_TRUE(back.ok());
    ASSERT_EQ(back.items.size(), 3u);
    EXPECT_EQ(back.items[0].Text, items[0].Text);
    // Plain quotes inside a text come back full-width, so the round trip is not exact here.
    EXPECT_EQ(back.items[1].Text, u"次は、”本町”, 二丁目です。"_s);
    EXPECT_EQ(back.items[1].StepFlag, 1);
    // The line end becomes one space, because a record spread over two lines would upset the line
    // count.
    EXPECT_EQ(back.items[2].Text, u"二行 の放送"_s);
    EXPECT_EQ(back.items[2].SoundFlag, 3);
}
