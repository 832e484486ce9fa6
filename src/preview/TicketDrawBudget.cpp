/*
 * Estimates what drawing a ticket costs and words the refusal when that is too much. costOf() adds
 * up painted pixels and weighted characters over the plug-in's items, and overBudget() holds the
 * two sums against separate limits, area first. A sum equal to its limit still passes.
 */
#include "preview/TicketDrawBudget.h"

#include <QLineF>
#include <cmath>

#include "preview/TicketPlugin.h"

// The weight jumps at the limit: 64 pixels weigh 64, but 65 pixels weigh 1000 + 325 = 1325. Six
// characters of that size (7950) fit a budget of 8000, seven do not.
qint64 TicketDrawBudget::glyphWeight(int pixelSize)
{
    if (pixelSize <= kCachedGlyphPixels)
        return pixelSize;
    return 1000 + 5 * qint64(pixelSize);
}

TicketDrawCost TicketDrawBudget::costOf(const TicketPlugin& p)
{
    TicketDrawCost cost;
    auto area = [](const QRect& r) { return qint64(r.width()) * qint64(r.height()); };
    cost.area = qint64(p.size.width()) * qint64(p.size.height());
    for (const TicketTextItem& t : p.texts) {
        if (t.fill.isValid())
            cost.area += area(t.box);
        if (t.frame)
            cost.area += 2 * (qint64(t.box.width()) + t.box.height());
        const int chars = t.text.maxChars();
        cost.glyphs += chars;
        cost.glyphWeight += chars * glyphWeight(t.pixelSize);
    }
    // An unfilled frame costs its four strips, but at most its box: 100 × 10 with width 8 gives
    // 1760, so 1000 counts.
    for (const TicketFrameItem& f : p.frames) {
        const QRect& b = f.box;
        cost.area += f.fill.isValid() ? area(b) : std::min(area(b), 2 * qint64(f.width) * (qint64(b.width()) + b.height()));
    }
    for (const TicketLineItem& l : p.lines)
        cost.area += qint64(std::ceil(QLineF(l.from, l.to).length() + 1)) * l.width;
    for (const TicketBarcodeItem& b : p.barcodes)
        cost.area += area(b.box);
    return cost;
}

QString TicketDrawBudget::overBudget(const TicketPlugin& plugin)
{
    const TicketDrawCost cost = costOf(plugin);
    if (cost.area > kMaxArea)
        return QStringLiteral("描画の負荷が大きすぎます: 塗る面積が %1 ピクセルあります（%2 ピクセルまで）。"
                              "用紙を小さくするか、塗りつぶしや枠を減らしてください")
            .arg(cost.area)
            .arg(kMaxArea);
    if (cost.glyphWeight > kMaxGlyphWeight)
        return QStringLiteral("描画の負荷が大きすぎます: 文字の量が %1 あります（%2 まで。文字数 × 文字の大きさで、"
                              "%3 ピクセルを超える文字は 1 文字 1000 + 5 × 大きさ。差し込み項目は最長で数えます）。"
                              "文字を減らすか、小さくしてください")
            .arg(cost.glyphWeight)
            .arg(kMaxGlyphWeight)
            .arg(kCachedGlyphPixels);
    return {};
}
