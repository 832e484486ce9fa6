/*
 * Checks how a stop name is cut into pieces and where those pieces stand, using numbers alone and
 * no drawing. The text gives two-byte pieces and a count of full cells; the count and the mode
 * give a layout, whose pieceTop turns a piece's index into a row. Tables hold the expected values.
 */
#include "controls/stopname/ChimeiLayout.h"

#include <gtest/gtest.h>

TEST(ChimeiLayout, TableOfCellPositions)
{
    // In these rows the mode matters for two cells only: 2 gives a pitch of 64, the others 96.
    // Beyond six cells the strip outgrows the 192 rows and scrolls: 7 * 32 = 224.
    struct Row {
        int cells;
        std::int16_t mode;
        int first, pitch, stripHeight;
        bool scrolls;
    } rows[] = {
        {0, 2, 0, 0, 192, false},   {1, 2, 80, 0, 192, false},  {2, 2, 48, 64, 192, false},
        {2, 0, 32, 96, 192, false}, {2, 1, 32, 96, 192, false}, {2, -1, 32, 96, 192, false},
        {3, 2, 16, 64, 192, false}, {3, 0, 16, 64, 192, false}, {4, 2, 8, 48, 192, false},
        {5, 2, 4, 38, 192, false},  {6, 2, 0, 32, 192, false},  {7, 2, 0, 32, 224, true},
        {7, 0, 0, 32, 224, true},   {20, 2, 0, 32, 640, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "cells " << r.cells << " mode " << r.mode);
        const ChimeiLayout l = ChimeiLayout::forCells(r.cells, r.mode);
        EXPECT_EQ(l.first, r.first);
        EXPECT_EQ(l.pitch, r.pitch);
        EXPECT_EQ(l.stripHeight, r.stripHeight);
        EXPECT_EQ(l.scrolls, r.scrolls);
    }
}

TEST(ChimeiLayout, PiecesAreTwoByteCutsOfTheCodePageForm)
{
    // Cells count whole byte pairs while pieces also include a leftover byte: "ABC" is three
    // bytes, so one cell but two pieces. In the last row the cut falls inside the kanji, whose
    // second byte, 0x77, reads as w.
    struct Row {
        QString text;
        int cells;
        QStringList pieces;
    } rows[] = {
        {QString(), 0, {}},
        {QStringLiteral("A"), 0, {QStringLiteral("A")}},
        {QStringLiteral("駅前"), 2, {QStringLiteral("駅"), QStringLiteral("前")}},
        {QStringLiteral("ABC"), 1, {QStringLiteral("AB"), QStringLiteral("C")}},
        {QStringLiteral("ｱｲ駅"), 2, {QStringLiteral("ｱｲ"), QStringLiteral("駅")}},
        {QStringLiteral("JR駅前"), 3, {QStringLiteral("JR"), QStringLiteral("駅"), QStringLiteral("前")}},
        // A half-width character before a full-width one splits it between pieces.
        {QStringLiteral("A駅B"), 2, {QStringLiteral("A・"), QStringLiteral("wB")}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        EXPECT_EQ(ChimeiLayout::cellCount(r.text), r.cells);
        EXPECT_EQ(ChimeiLayout::pieces(r.text), r.pieces);
    }
}

TEST(ChimeiLayout, TrailingByteLandsAfterTheLastCell)
{
    struct Row {
        QString text;
        std::int16_t mode;
        std::vector<int> tops;
    } rows[] = {
        {QStringLiteral("A"), 2, {0}},                        // a lone byte draws at the top
        {QStringLiteral("駅A"), 2, {80, 80}},                 // second piece over the first cell
        {QStringLiteral("駅前A"), 2, {48, 112, 176}},         // shows its upper part
        {QStringLiteral("駅前A"), 0, {32, 128, 224}},         // past the strip
        {QStringLiteral("一二三四五六A"), 2, {0, 32, 64, 96, 128, 160, 192}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        // The leftover byte is not in the cell count, so its top simply continues the pitch: 32 +
        // 2 * 96 = 224 in mode 0, while a single cell has pitch 0 and stays at 80.
        const ChimeiLayout l = ChimeiLayout::forCells(ChimeiLayout::cellCount(r.text), r.mode);
        const QStringList pieces = ChimeiLayout::pieces(r.text);
        // Stops here on a wrong count, as the loop uses the piece index to read tops.
        ASSERT_EQ(pieces.size(), qsizetype(r.tops.size()));
        for (int k = 0; k < pieces.size(); ++k)
            EXPECT_EQ(l.pieceTop(k), r.tops[std::size_t(k)]) << "piece " << k;
    }
}
