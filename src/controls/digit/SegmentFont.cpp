/*
 * Turns a character into a transparent, cell-sized picture of its lit segments and keeps each
 * picture for reuse. glyph() reduces the character to a bit mask, looks that up together with cell
 * size, style, colour and weight, and calls render() only on a miss. render() scales the style's
 * proportions to the cell as a Frame, then fills one path for each set bit. The cache is the only
 * state kept between calls.
 */
#include "controls/digit/SegmentFont.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <array>

namespace {

// Proportions of one style, relative to the cell.
struct StyleShape {
    double thickness;     // segment thickness / cell width
    double boldFactor;    // heavier segments when bold
    double gap;           // gap between neighbouring segments / cell width
    double slant;         // horizontal shift per unit of height
    bool rounded;
};

StyleShape shapeOf(SegmentStyle style)
{
    switch (style) {
    case SegmentStyle::A: return {0.12, 1.35, 0.05, 0.12, false};
    case SegmentStyle::B: return {0.19, 1.2, 0.06, 0.0, false};
    case SegmentStyle::C: return {0.13, 1.25, 0.08, 0.0, true};
    }
    // Each case above returns, so only a value outside the three enumerators gets here.
    return {0.17, 1.25, 0.06, 0.0, false};
}

struct Frame {
    double left, right, top, bottom, mid;
    double half;       // half thickness
    double gap;
    double slant;
    double centreY;
};

// Works in pixels, with floors that keep strokes and gaps visible in tiny cells. The sides move in
// by the slant's reach so that leaning strokes stay inside the margin. For a bold style A cell of
// 20 x 40: mx 1.6, my 2, thickness 20 * 0.12 * 1.35 = 3.24, lean 0.12 * 36 / 2 = 2.16, so left is
// 3.76 and right 16.24.
Frame frameFor(QSize cell, const StyleShape& shape, bool bold)
{
    const double w = cell.width();
    const double h = cell.height();
    // Neighbouring cells touch, so the margin is the space between digits.
    const double mx = std::max(1.0, w * 0.08);
    const double my = std::max(1.0, h * 0.05);
    const double thickness = std::max(2.0, w * shape.thickness * (bold ? shape.boldFactor : 1.0));

    Frame f{};
    f.top = my;
    f.bottom = h - my;
    f.centreY = h / 2.0;
    f.slant = shape.slant;
    const double lean = shape.slant * (f.bottom - f.top) / 2.0;
    f.left = mx + lean;
    f.right = w - mx - lean;
    f.half = thickness / 2.0;
    f.gap = std::max(0.6, w * shape.gap);
    f.mid = (f.top + f.bottom) / 2.0;
    return f;
}

// Shears about the cell's centre line: points above it go right, points below go left. In the 20 x
// 40 case the top right corner (16.24, 2) moves to 18.4, which is exactly the margin.
QPointF lean(const Frame& f, double x, double y)
{
    return QPointF(x + f.slant * (f.centreY - y), y);
}

// One segment between two corner points of the glyph's spine (axis-aligned).
QPainterPath segmentPath(const Frame& f, QPointF p0, QPointF p1, bool rounded)
{
    const bool horizontal = p0.y() == p1.y();
    const QPointF u = horizontal ? QPointF(1, 0) : QPointF(0, 1);
    const QPointF n = horizontal ? QPointF(0, 1) : QPointF(1, 0);
    const double h = f.half;
    QPainterPath path;
    if (rounded) {
        // A stadium: the ends are half circles that stop short of the neighbours.
        const QPointF q0 = p0 + u * (f.gap + h);
        const QPointF q1 = p1 - u * (f.gap + h);
        // The rectangle reaches h beyond both centres, so each tip lies exactly one gap from its
        // corner. No lean is applied here, which holds only while the rounded style has slant 0.
        QRectF r(q0 - u * h - n * h, q1 + u * h + n * h);
        path.addRoundedRect(r.normalized(), h, h);
        return path;
    }
    // A hexagon with bevelled ends meeting its neighbours at the corners.
    const QPointF q0 = p0 + u * f.gap;
    const QPointF q1 = p1 - u * f.gap;
    // Stepping h along and h across makes each bevel 45 degrees before the lean.
    const std::array<QPointF, 6> pts = {q0, q0 + u * h - n * h, q1 - u * h - n * h,
                                        q1, q1 - u * h + n * h, q0 + u * h + n * h};
    QPolygonF poly;
    for (const QPointF& p : pts)
        poly << lean(f, p.x(), p.y());
    path.addPolygon(poly);
    path.closeSubpath();
    return path;
}

} // namespace

// Any number other than 1 or 2, negative ones included, selects style A.
SegmentStyle SegmentFont::styleFor(int degitStyle)
{
    switch (degitStyle) {
    case 1: return SegmentStyle::B;
    case 2: return SegmentStyle::C;
    default: return SegmentStyle::A;
    }
}

QString SegmentFont::familyName(SegmentStyle style)
{
    switch (style) {
    case SegmentStyle::A: return QStringLiteral("M_DegitA");
    case SegmentStyle::B: return QStringLiteral("M_DegitB");
    case SegmentStyle::C: return QStringLiteral("M_DegitC");
    }
    return QStringLiteral("M_DegitA");
}

std::uint8_t SegmentFont::segmentsFor(QChar c)
{
    static constexpr std::array<std::uint8_t, 10> digits = {
        SegA | SegB | SegC | SegD | SegE | SegF,        // 0
        SegB | SegC,                                    // 1
        SegA | SegB | SegD | SegE | SegG,               // 2
        SegA | SegB | SegC | SegD | SegG,               // 3
        SegB | SegC | SegF | SegG,                      // 4
        SegA | SegC | SegD | SegF | SegG,               // 5
        SegA | SegC | SegD | SegE | SegF | SegG,        // 6
        SegA | SegB | SegC,                             // 7
        AllSegments,                                    // 8
        SegA | SegB | SegC | SegD | SegF | SegG,        // 9
    };
    // Only ASCII digits and the ASCII minus match; full-width forms come out blank.
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return digits[u - u'0'];
    if (u == u'-')
        return SegG;
    return 0;
}

QImage SegmentFont::render(std::uint8_t segments, QSize cell, SegmentStyle style, QColor colour, bool bold)
{
    QImage img(cell, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // The blank picture is still cell-sized. An empty cell leaves a null image, which a painter
    // could not open.
    if (segments == 0 || cell.isEmpty())
        return img;

    const StyleShape shape = shapeOf(style);
    const Frame f = frameFor(cell, shape, bold);
    // Spines run half a thickness inside the frame, so the strokes' outer edges land on it.
    const double xl = f.left + f.half;
    const double xr = f.right - f.half;
    const double yt = f.top + f.half;
    const double yb = f.bottom - f.half;
    const double ym = f.mid;

    struct Spine {
        Segment bit;
        QPointF p0, p1;
    };
    const std::array<Spine, 7> spines = {{
        {SegA, {xl, yt}, {xr, yt}},
        {SegB, {xr, yt}, {xr, ym}},
        {SegC, {xr, ym}, {xr, yb}},
        {SegD, {xl, yb}, {xr, yb}},
        {SegE, {xl, ym}, {xl, yb}},
        {SegF, {xl, yt}, {xl, ym}},
        {SegG, {xl, ym}, {xr, ym}},
    }};

    // Segment by segment, so a glyph never covers less of a pixel than any of its segments.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (const Spine& s : spines) {
        if (segments & s.bit)
            p.drawPath(segmentPath(f, s.p0, s.p1, shape.rounded));
    }
    p.end();
    return img;
}

const QImage& SegmentFont::glyph(QChar c, QSize cell, SegmentStyle style, OleColor colour, bool bold)
{
    const std::uint8_t segs = segmentsFor(c);
    // Keyed by mask, not character, so all unlit characters share an entry. Colour and weight are
    // zeroed for them because they cannot show, which leaves one blank per size and style.
    const Key key{segs, cell.width(), cell.height(), int(style), segs ? colour : 0, segs ? bold : false};
    auto it = cache_.find(key);
    if (it == cache_.end())
        it = cache_.emplace(key, render(segs, cell, style, toQColor(colour), bold)).first;
    // Map nodes do not move on insertion, so this reference stays valid while further glyphs are
    // added.
    return it->second;
}
