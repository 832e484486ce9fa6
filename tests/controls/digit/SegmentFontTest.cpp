/*
 * Renders digit glyphs in the three styles and judges their shape by the alpha channel. glyphOf
 * goes straight from character to segment mask to image, so most tests bypass the cache, while the
 * last one works through a SegmentFont object and its stored glyphs. Two helpers reduce images to
 * numbers, one giving the largest difference at a pixel and the other the total opacity.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "controls/digit/DegitLimits.h"
#include "controls/digit/SegmentFont.h"

namespace {

const SegmentStyle kStyles[] = {SegmentStyle::A, SegmentStyle::B, SegmentStyle::C};
// The characters expected to light at least one segment. Blank ones have their own test, since
// they would fail the coverage check made on these.
const QString kChars = QStringLiteral("0123456789-");

QImage glyphOf(QChar c, QSize cell, SegmentStyle style, bool bold = true)
{
    return SegmentFont::render(SegmentFont::segmentsFor(c), cell, style, Qt::white, bold);
}

// Runs over a's size, so b must be at least as large. The result lies between 0 for equal alpha
// and 255 where one image is opaque and the other clear.
int maxAlphaDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            most = std::max(most, std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))));
    return most;
}

// A fully opaque cell sums to 255 times its area, so a limit of 255 * width * height / 6 asks for
// one sixth of full coverage.
int coverage(const QImage& img)
{
    int sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            sum += qAlpha(img.pixel(x, y));
    return sum;
}

TEST(SegmentFont, TypefaceNamesByStyle)
{
    EXPECT_EQ(SegmentFont::familyName(SegmentFont::styleFor(1)), QStringLiteral("M_DegitB"));
    EXPECT_EQ(SegmentFont::familyName(SegmentFont::styleFor(2)), QStringLiteral("M_DegitC"));
    for (int other : {0, 3, -1, 99})
        EXPECT_EQ(SegmentFont::familyName(SegmentFont::styleFor(other)), QStringLiteral("M_DegitA"));
}

TEST(SegmentFont, GlyphFillsOneCellInsideAMargin)
{
    for (int size = 0; size <= 3; ++size) {
        const QSize cell = DegitLimits::cellSize(size);
        for (SegmentStyle style : kStyles) {
            const QImage img = glyphOf(QLatin1Char('8'), cell, style);
            // Stops the test on a wrong size, because the loops below index pixels by the cell's
            // dimensions.
            ASSERT_EQ(img.size(), cell);
            // Neighbouring cells touch, so the outer rows and columns stay clear.
            for (int x = 0; x < cell.width(); ++x) {
                EXPECT_EQ(qAlpha(img.pixel(x, 0)), 0) << size << " " << int(style);
                EXPECT_EQ(qAlpha(img.pixel(x, cell.height() - 1)), 0) << size << " " << int(style);
            }
            for (int y = 0; y < cell.height(); ++y) {
                EXPECT_EQ(qAlpha(img.pixel(0, y)), 0) << size << " " << int(style);
                EXPECT_EQ(qAlpha(img.pixel(cell.width() - 1, y)), 0) << size << " " << int(style);
            }
            // ... but it is a real digit, not a speck.
            EXPECT_GT(coverage(img), 255 * cell.width() * cell.height() / 6);
        }
    }
}

TEST(SegmentFont, EightCoversEveryGlyph)
{
    for (int size = 0; size <= 3; ++size) {
        const QSize cell = DegitLimits::cellSize(size);
        for (SegmentStyle style : kStyles) {
            const QImage eight = glyphOf(QLatin1Char('8'), cell, style);
            for (QChar c : kChars) {
                const QImage g = glyphOf(c, cell, style);
                // Without this a blank glyph would pass the comparison below, having no lit pixel
                // to check.
                EXPECT_GT(coverage(g), 0) << char(c.unicode());
                for (int y = 0; y < cell.height(); ++y)
                    for (int x = 0; x < cell.width(); ++x) {
                        if (qAlpha(g.pixel(x, y)) > 0) {
                            // Comparing alpha values, not just lit against unlit, also covers
                            // partly transparent pixels.
                            ASSERT_GE(qAlpha(eight.pixel(x, y)), qAlpha(g.pixel(x, y)))
                                << char(c.unicode()) << " at " << x << "," << y;
                        }
                    }
            }
        }
    }
}

TEST(SegmentFont, DigitsAreDistinct)
{
    const QSize cell = DegitLimits::cellSize(2);
    for (SegmentStyle style : kStyles)
        for (QChar a : kChars)
            for (QChar b : kChars) {
                if (a != b) {
                    EXPECT_NE(glyphOf(a, cell, style), glyphOf(b, cell, style))
                        << char(a.unicode()) << char(b.unicode());
                }
            }
}

TEST(SegmentFont, SpaceAndUnknownCharactersAreBlank)
{
    const QSize cell = DegitLimits::cellSize(0);
    // The full-width eight at the end is a different code point from '8' and must not be drawn as
    // a digit.
    for (QChar c : QStringLiteral(" A.:,+＋８")) {
        EXPECT_EQ(SegmentFont::segmentsFor(c), 0) << int(c.unicode());
        EXPECT_EQ(coverage(glyphOf(c, cell, SegmentStyle::B)), 0);
    }
}

TEST(SegmentFont, StylesLookDifferentAndBoldIsHeavier)
{
    const QSize cell = DegitLimits::cellSize(2);
    const QImage a = glyphOf(QLatin1Char('8'), cell, SegmentStyle::A);
    const QImage b = glyphOf(QLatin1Char('8'), cell, SegmentStyle::B);
    const QImage c = glyphOf(QLatin1Char('8'), cell, SegmentStyle::C);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
    for (SegmentStyle style : kStyles)
        EXPECT_GT(coverage(glyphOf(QLatin1Char('8'), cell, style, true)),
                  coverage(glyphOf(QLatin1Char('8'), cell, style, false)));
}

TEST(SegmentFont, UprightStyleIsMirrorSymmetricSlantedIsNot)
{
    const QSize cell = DegitLimits::cellSize(2);
    const QImage b = glyphOf(QLatin1Char('8'), cell, SegmentStyle::B);
    // Flipped left to right, the glyph may differ by 16 of 255 at a pixel, which allows for small
    // differences at the edges but not for a slant.
    EXPECT_LE(maxAlphaDifference(b, b.mirrored(true, false)), 16);
    const QImage a = glyphOf(QLatin1Char('8'), cell, SegmentStyle::A);
    EXPECT_GE(maxAlphaDifference(a, a.mirrored(true, false)), 128);
}

TEST(SegmentFont, GlyphsAreCachedPerColourAndBold)
{
    SegmentFont font;
    const QSize cell = DegitLimits::cellSize(2);
    const QImage& first = font.glyph(QLatin1Char('3'), cell, SegmentStyle::B, 0x72D2F8, true);
    // Equal addresses show that the second call handed back the stored image; equal pixels alone
    // would not prove that.
    EXPECT_EQ(&first, &font.glyph(QLatin1Char('3'), cell, SegmentStyle::B, 0x72D2F8, true));
    EXPECT_EQ(font.cachedGlyphs(), 1u);
    // The next three calls each change one part of the request, colour, weight or cell size, so
    // the count goes from 1 to 4.
    font.glyph(QLatin1Char('3'), cell, SegmentStyle::B, 0x969696, true);
    font.glyph(QLatin1Char('3'), cell, SegmentStyle::B, 0x72D2F8, false);
    font.glyph(QLatin1Char('3'), DegitLimits::cellSize(0), SegmentStyle::B, 0x72D2F8, true);
    EXPECT_EQ(font.cachedGlyphs(), 4u);
    // All blank characters share one entry.
    font.glyph(QLatin1Char(' '), cell, SegmentStyle::B, 0x72D2F8, true);
    // Differs from the space in both character and colour, yet the two calls together raise the
    // count only from 4 to 5.
    font.glyph(QLatin1Char('x'), cell, SegmentStyle::B, 0x969696, true);
    EXPECT_EQ(font.cachedGlyphs(), 5u);
    // Colours are 0x00BBGGRR: 0x72D2F8 is red 248, green 210, blue 114.
    const QImage& lit = font.glyph(QLatin1Char('3'), cell, SegmentStyle::B, 0x72D2F8, true);
    int solid = 0;
    for (int y = 0; y < lit.height(); ++y)
        for (int x = 0; x < lit.width(); ++x)
            if (qAlpha(lit.pixel(x, y)) == 255) {
                ++solid;
                // A QColor built from a pixel value ignores its alpha, so this compares red, green
                // and blue alone.
                ASSERT_EQ(QColor(lit.pixel(x, y)), QColor(248, 210, 114));
            }
    // Keeps the test from passing when the loop met no opaque pixel.
    EXPECT_GT(solid, 0);
}

} // namespace
