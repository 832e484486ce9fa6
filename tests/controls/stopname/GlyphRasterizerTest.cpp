// Checks against the installed faces: shapes, not exact dot patterns.
#include "controls/stopname/GlyphRasterizer.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include "controls/stopname/VerticalAdjust.h"

namespace {

// Edges are inclusive. The starting values are inverted so that the first lit dot sets all four; a
// cell with no dots keeps them and reports a width and height of -16.
struct Box {
    int left = 16, top = 16, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

Box boxOf(const DotCell& c)
{
    Box b;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
            if (c.lit(i, j)) {
                b.left = std::min(b.left, i);
                b.right = std::max(b.right, i);
                b.top = std::min(b.top, j);
                b.bottom = std::max(b.bottom, j);
            }
    return b;
}

// One rasteriser serves the whole suite, created before the first test and deleted after the last.
// The tests share it through the static pointer.
class GlyphRasterizerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { raster = new GlyphRasterizer; }
    static void TearDownTestSuite()
    {
        delete raster;
        raster = nullptr;
    }

    // What DrawDot16 puts in a cell for piece under fontMode.
    static DotCell cell(const QString& piece, std::int16_t fontMode = 0, bool bold = false)
    {
        // The adjustment has to come first because it may replace the text, and both the glyphs
        // and the face are chosen from the replacement. "ー" turns into "丨", which is in the kanji
        // class, so mode 2 draws it in gothic although "ー" itself is not what gets classified.
        const VerticalAdjust a = VerticalAdjust::forPiece(piece, fontMode);
        return a.apply(raster->rasterise(a.text, ChimeiTypeface::typefaceFor(fontMode, a.text), bold));
    }
    static DotCell plain(const QString& text, DotTypeface face = DotTypeface::Gothic, bool bold = false)
    {
        // Composes at offset 0, 0 with no vertical adjustment, which makes it the baseline that
        // the adjusted cells are compared with.
        return DotCell::compose(raster->rasterise(text, face, bold), 0, 0);
    }

    static GlyphRasterizer* raster;
};

GlyphRasterizer* GlyphRasterizerTest::raster = nullptr;

} // namespace

TEST_F(GlyphRasterizerTest, ArrowsTurnVertical)
{
    for (const char16_t* arrow : {u"→", u"←", u"⇒"}) {
        SCOPED_TRACE(QString::fromUtf16(arrow).toStdString());
        const Box flat = boxOf(plain(QString::fromUtf16(arrow)));
        const Box drawn = boxOf(cell(QString::fromUtf16(arrow)));
        // The glyph must be wider than it is tall to begin with, or the swap of width and height
        // checked below would prove nothing.
        ASSERT_GT(flat.width(), flat.height()) << "the face's arrow is horizontal";
        EXPECT_GT(drawn.height(), drawn.width());
        EXPECT_EQ(drawn.height(), flat.width());
        EXPECT_EQ(drawn.width(), flat.height());
    }
}

TEST_F(GlyphRasterizerTest, LongVowelMarkBecomesAVerticalStroke)
{
    // These modes reach the stroke in both faces: gothic for 0 and 2, mincho for 3. A blank cell
    // fails too, since its box height is negative.
    for (std::int16_t mode : {0, 2, 3}) {
        SCOPED_TRACE(mode);
        const Box b = boxOf(cell(QStringLiteral("ー"), mode));
        EXPECT_GE(b.height(), 12);
        EXPECT_LE(b.width(), 3);
    }
}

TEST_F(GlyphRasterizerTest, FullStopAndCommaSitTopRight)
{
    for (const char16_t* mark : {u"。", u"、"}) {
        SCOPED_TRACE(QString::fromUtf16(mark).toStdString());
        const DotCell c = cell(QString::fromUtf16(mark));
        // An empty cell would pass both bounds below, because its box keeps left at 16 and bottom
        // at -1.
        ASSERT_FALSE(c.empty());
        const Box b = boxOf(c);
        // The mark must lie wholly in the top right 8 by 8 quarter of the cell.
        EXPECT_GE(b.left, 8);
        EXPECT_LT(b.bottom, 8);
    }
}

TEST_F(GlyphRasterizerTest, TwoHalfWidthCharactersShareTheCell)
{
    const DotCell c = cell(QStringLiteral("1ｱ"));
    int leftHalf = 0, rightHalf = 0;
    // Column 8 is the border between the two characters. Each lit dot adds 1 to its side, and more
    // than three dots are asked of each so that a stray dot does not count as a glyph.
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i)
            (i < 8 ? leftHalf : rightHalf) += c.lit(i, j);
    EXPECT_GT(leftHalf, 3);
    EXPECT_GT(rightHalf, 3);
}

TEST_F(GlyphRasterizerTest, GlyphsOutsideJisX0208StillDraw)
{
    for (const char16_t* ch : {u"丨", u"①", u"髙", u"～", u"－"}) {
        SCOPED_TRACE(QString::fromUtf16(ch).toStdString());
        // Only the presence of ink is checked, in both faces, since the shape depends on which
        // font supplies the glyph.
        EXPECT_FALSE(plain(QString::fromUtf16(ch)).empty());
        EXPECT_FALSE(plain(QString::fromUtf16(ch), DotTypeface::Mincho).empty());
    }
}

TEST_F(GlyphRasterizerTest, TypefacesAndBoldDiffer)
{
    const QString kanji = QStringLiteral("駅");
    EXPECT_NE(plain(kanji, DotTypeface::Gothic), plain(kanji, DotTypeface::Mincho));
    for (DotTypeface face : {DotTypeface::Gothic, DotTypeface::Mincho}) {
        // Compares dot counts within one face, so bold has to add ink and not merely rearrange it.
        EXPECT_GT(plain(kanji, face, true).count(), plain(kanji, face).count());
        EXPECT_GT(plain(QStringLiteral("A"), face, true).count(), plain(QStringLiteral("A"), face).count());
    }
    // FontMode 2 draws a half-width letter in gothic, 4 in mincho; a full-width letter in gothic under 4.
    EXPECT_EQ(cell(QStringLiteral("Ａ"), 4), plain(QStringLiteral("Ａ"), DotTypeface::Gothic));
    EXPECT_EQ(cell(QStringLiteral("あ"), 3), plain(QStringLiteral("あ"), DotTypeface::Gothic));
    EXPECT_EQ(cell(QStringLiteral("あ"), 2), plain(QStringLiteral("あ"), DotTypeface::Mincho));
}

// Where the drawn bold faces are installed, bold is their glyph, not the regular one smeared.
TEST_F(GlyphRasterizerTest, BoldUsesTheDrawnBoldFaces)
{
    const QString r = raster->resolution();
    for (const char* file : {"shnmk16b.pcf.gz", "shnmk16minb.pcf.gz"})
        if (!QFileInfo::exists(QStringLiteral("/usr/share/fonts/X11/misc/") + QString::fromLatin1(file)))
            GTEST_SKIP() << file << " is not installed";
    // The skip above leaves the test body, so this runs only when both bold files exist. It ties
    // the bold entry to the exact path, up to the comma that follows it.
    EXPECT_TRUE(r.contains(QStringLiteral("bold → /usr/share/fonts/X11/misc/shnmk16minb.pcf.gz,"))) << r.toStdString();
    for (DotTypeface face : {DotTypeface::Gothic, DotTypeface::Mincho}) {
        for (const QString& text : {QStringLiteral("駅"), QStringLiteral("A")}) {
            SCOPED_TRACE(text.toStdString());
            std::vector<GlyphBitmap> smear = raster->rasterise(text, face, false);
            // Builds the imitation bold by hand: each glyph is combined with a copy of itself one
            // dot to the right, in a bitmap one column wider. Ink at column 3 therefore fills
            // columns 3 and 4, and ink in the last column still has room to spread.
            for (GlyphBitmap& g : smear) {
                GlyphBitmap b = g;
                b.width = g.width + 1;
                b.ink.assign(std::size_t(b.width) * std::size_t(b.height), 0);
                for (int y = 0; y < g.height; ++y)
                    for (int x = 0; x < b.width; ++x)
                        b.ink[std::size_t(y * b.width + x)] = (x < g.width && g.at(x, y)) || (x > 0 && g.at(x - 1, y));
                g = b;
            }
            EXPECT_NE(plain(text, face, true), DotCell::compose(smear, 0, 0));
        }
    }
}

TEST_F(GlyphRasterizerTest, ShinIsShiftedOnlyInGothicModes)
{
    const DotCell gothic = plain(QStringLiteral("申"));
    const DotCell shifted = DotCell::compose(raster->rasterise(QStringLiteral("申"), DotTypeface::Gothic, false), 1, 0);
    // If the one-dot shift made no visible difference, the checks below could not tell a shifted
    // cell from an unshifted one.
    ASSERT_NE(gothic, shifted);
    EXPECT_EQ(cell(QStringLiteral("申"), 0), shifted);
    EXPECT_EQ(cell(QStringLiteral("申"), 2), shifted);
    EXPECT_EQ(cell(QStringLiteral("申"), 1), plain(QStringLiteral("申"), DotTypeface::Mincho));
}

TEST_F(GlyphRasterizerTest, ResolutionNamesTheFiles)
{
    const QString r = raster->resolution();
    EXPECT_TRUE(r.contains(QStringLiteral("ＭＳ ゴシック")));
    // The whole report is searched, so a single unresolved face fails the test and the report is
    // printed.
    EXPECT_FALSE(r.contains(QStringLiteral("no face found"))) << r.toStdString();
}
