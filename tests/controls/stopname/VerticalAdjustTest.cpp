/*
 * Checks the step that fits a piece of text to vertical writing, using small hand-drawn glyphs so
 * that no installed font matters. forPiece looks up the replacement text, the offset and the
 * mirror flag for a piece and font mode; apply then composes the given glyphs into a 16 by 16 cell
 * under those settings. The first tests read the settings directly and the rest compare the dots
 * that come out. Because apply takes its glyphs from the caller, a test may pass any bitmap with
 * any piece.
 */
#include "controls/stopname/VerticalAdjust.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// A glyph from rows of '#' (ink) and '.', placed at (left, top) from the pen.
GlyphBitmap glyph(std::initializer_list<const char*> rows, int left = 0, int top = 0, int advance = 16)
{
    GlyphBitmap g;
    g.left = left;
    g.top = top;
    g.advance = advance;
    g.height = int(rows.size());
    // The width comes from the first row alone, so every other row must be at least that long: the
    // loop below reads that many characters from each. An empty list gives a glyph of size 0 by 0.
    g.width = g.height ? int(std::string(*rows.begin()).size()) : 0;
    for (const char* r : rows)
        for (int x = 0; x < g.width; ++x)
            g.ink.push_back(r[x] == '#' ? 1 : 0);
    return g;
}

// Each row is 16 characters and a line break, so row j starts at offset 17 * j. The bracket test
// relies on this when it cuts out the first six rows.
std::string picture(const DotCell& c)
{
    std::string s;
    for (int j = 0; j < DotCell::kDots; ++j) {
        for (int i = 0; i < DotCell::kDots; ++i)
            s += c.lit(i, j) ? '#' : '.';
        s += '\n';
    }
    return s;
}

} // namespace

TEST(VerticalAdjust, TableRows)
{
    // A match needs the whole piece and, for "申" and "山", a mode that draws them in gothic.
    // Offsets count dots, with positive dx to the right and negative dy upward.
    struct Row {
        QString piece;
        std::int16_t fontMode;
        QString drawn;
        int dx, dy;
        bool mirrored;
    } rows[] = {
        {QStringLiteral("ー"), 0, QStringLiteral("丨"), 0, 0, false},
        {QStringLiteral("ー"), 3, QStringLiteral("丨"), 0, 0, false},
        {QStringLiteral("申"), 0, QStringLiteral("申"), 1, 0, false},
        {QStringLiteral("山"), 2, QStringLiteral("山"), 1, 0, false},
        {QStringLiteral("申"), 1, QStringLiteral("申"), 0, 0, false},
        {QStringLiteral("山"), 3, QStringLiteral("山"), 0, 0, false},
        {QStringLiteral("山"), 4, QStringLiteral("山"), 0, 0, false},
        {QStringLiteral("申"), 7, QStringLiteral("申"), 1, 0, false},   // 7 acts as 0: gothic, shifted
        {QStringLiteral("申"), -1, QStringLiteral("申"), 1, 0, false},
        {QStringLiteral("。"), 0, QStringLiteral("。"), 10, -10, false},
        {QStringLiteral("、"), 1, QStringLiteral("、"), 10, -10, false},
        {QStringLiteral("駅"), 0, QStringLiteral("駅"), 0, 0, false},
        {QStringLiteral("ーー"), 0, QStringLiteral("ーー"), 0, 0, false}, // whole-piece match only
        {QStringLiteral("-"), 0, QStringLiteral("-"), 0, 0, false},
        {QStringLiteral("(A"), 0, QStringLiteral("(A"), 0, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.piece.toStdString() << " mode " << r.fontMode);
        const VerticalAdjust a = VerticalAdjust::forPiece(r.piece, r.fontMode);
        EXPECT_EQ(a.text, r.drawn);
        EXPECT_EQ(a.dx, r.dx);
        EXPECT_EQ(a.dy, r.dy);
        EXPECT_EQ(a.mirrored, r.mirrored);
    }
}

TEST(VerticalAdjust, EveryVerticalFormIsMirroredUnchanged)
{
    // Brackets and arrows keep their own character and get no offset; the mirror flag alone turns
    // them.
    const QString all = QStringLiteral("（）『』〔〕「」［］＜＞｛｝〈〉《》【】～＝→←⇒⇔");
    for (QChar c : all) {
        SCOPED_TRACE(QString(c).toStdString());
        const VerticalAdjust a = VerticalAdjust::forPiece(QString(c), 0);
        EXPECT_TRUE(a.mirrored);
        EXPECT_EQ(a.text, QString(c));
        EXPECT_EQ(a.dx, 0);
        EXPECT_EQ(a.dy, 0);
    }
}

TEST(VerticalAdjust, MirrorTurnsAHorizontalArrowDownward)
{
    // "→" as a horizontal shaft on row 7 with its head at the right.
    const GlyphBitmap arrow = glyph({
        "..........#.....",
        "...........#....",
        "############....",
        "...........#....",
        "..........#.....",
    }, 0, 5);
    // Mirroring swaps column and row, so a dot at (i, j) lands at (j, i). The shaft on row 7,
    // columns 0 to 11, becomes column 7, rows 0 to 11, and the barb at (10, 5) moves to (5, 10).
    const DotCell cell = VerticalAdjust::forPiece(QStringLiteral("→"), 0).apply({arrow});
    // The shaft now runs down column 7, the head at the bottom.
    for (int j = 0; j < 12; ++j)
        EXPECT_TRUE(cell.lit(7, j)) << picture(cell);
    EXPECT_TRUE(cell.lit(5, 10));
    EXPECT_TRUE(cell.lit(9, 10));
    EXPECT_FALSE(cell.lit(7, 12));
    // 12 shaft dots and 4 barb dots: the mirror neither loses nor doubles any.
    EXPECT_EQ(cell.count(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_FALSE(cell.lit(i, 7) && i != 7) << "no horizontal stroke left\n" << picture(cell);
}

TEST(VerticalAdjust, OpeningBracketBecomesAnArcAcrossTheTop)
{
    const GlyphBitmap paren = glyph({
        "##",
        "#.",
        "#.",
        "#.",
        "##",
    }, 3, 4);
    // The bracket's spine at column 3, rows 4 to 8, becomes row 3, columns 4 to 8. Its two tips at
    // column 4 end up on row 4, at columns 4 and 8.
    const DotCell cell = VerticalAdjust::forPiece(QStringLiteral("（"), 0).apply({paren});
    EXPECT_EQ(picture(cell).substr(0, 17 * 6),
              "................\n"
              "................\n"
              "................\n"
              "....#####.......\n"
              "....#...#.......\n"
              "................\n");
    EXPECT_EQ(cell.count(), 7);
}

TEST(VerticalAdjust, FullStopMovesToTheTopRightCorner)
{
    // Where horizontal text puts "。": bottom-left.
    const GlyphBitmap stop = glyph({
        ".##.",
        "#..#",
        ".##.",
    }, 1, 12);
    const DotCell plain = VerticalAdjust::forPiece(QStringLiteral("駅"), 0).apply({stop});
    const DotCell moved = VerticalAdjust::forPiece(QStringLiteral("。"), 0).apply({stop});
    EXPECT_TRUE(plain.lit(1, 13));
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(moved.lit(i, j), i >= 10 && j < 6 && plain.lit(i - 10, j + 10)) << i << "," << j;
    EXPECT_EQ(moved.count(), plain.count());
    EXPECT_TRUE(moved.lit(11, 3));
}

TEST(VerticalAdjust, ShinAndYamaShiftOneDotRightOnlyInGothicModes)
{
    const GlyphBitmap bar = glyph({"#######"}, 3, 8);
    for (std::int16_t mode : {0, 1, 2, 3, 4, 7}) {
        SCOPED_TRACE(mode);
        const DotCell cell = VerticalAdjust::forPiece(QStringLiteral("申"), mode).apply({bar});
        // The bar covers columns 3 to 9, or 4 to 10 when shifted. Mode 7 acts as 0.
        const int shift = (mode == 0 || mode == 2 || mode == 7) ? 1 : 0;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(cell.lit(i, 8), i >= 3 + shift && i < 10 + shift) << picture(cell);
    }
}

TEST(VerticalAdjust, TwoHalfWidthGlyphsStandSideBySideAndClip)
{
    const GlyphBitmap a = glyph({"######"}, 1, 0, 8);
    const GlyphBitmap b = glyph({"########"}, 1, 15, 8); // spills one column past the cell
    // The second glyph starts at the first one's advance of 8, plus its own left of 1, so it spans
    // columns 9 to 16. Column 16 is outside the cell and is dropped, leaving 7 of its 8 dots.
    const DotCell cell = VerticalAdjust::forPiece(QStringLiteral("AB"), 0).apply({a, b});
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(cell.lit(i, 0), i >= 1 && i <= 6) << i;
        EXPECT_EQ(cell.lit(i, 15), i >= 9) << i;
    }
    EXPECT_EQ(cell.count(), 6 + 7);
}

TEST(VerticalAdjust, NoGlyphsGiveNoDots)
{
    // Covers both ways of having nothing to draw, an empty list and a default-constructed bitmap,
    // on the mirrored and the shifted path.
    EXPECT_TRUE(VerticalAdjust::forPiece(QStringLiteral("→"), 0).apply({}).empty());
    EXPECT_TRUE(VerticalAdjust::forPiece(QStringLiteral("。"), 0).apply({GlyphBitmap{}}).empty());
}
