#include "preview/TicketRenderer.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "preview/Nw7Barcode.h"

QString TicketRenderer::companyFor(const TicketPlugin& plugin, int corpIndex)
{
    if (corpIndex >= 0 && corpIndex < plugin.companies.size())
        return plugin.companies[corpIndex];
    return plugin.company;
}

QFont TicketRenderer::fontFor(const TicketTextItem& item)
{
    QFont f(QLatin1String(item.face == TicketFace::Gothic ? kGothic : kMincho));
    f.setPixelSize(item.pixelSize);
    f.setBold(item.bold);
    f.setStyleHint(item.face == TicketFace::Gothic ? QFont::SansSerif : QFont::Serif);
    return f;
}

void TicketRenderer::draw(const TicketPlugin& plugin, const TicketValues& values, QImage& target)
{
    if (target.isNull())
        return;
    QPainter p(&target);
    p.setClipRect(QRect(QPoint(0, 0), plugin.size).intersected(target.rect()));
    p.fillRect(QRect(QPoint(0, 0), plugin.size), plugin.paper);
    for (const TicketPlugin::Item& it : plugin.order) {
        switch (it.kind) {
        case TicketPlugin::Item::Text:
            drawText(p, plugin.texts[std::size_t(it.index)], values);
            break;
        case TicketPlugin::Item::Line: {
            const TicketLineItem& l = plugin.lines[std::size_t(it.index)];
            p.setRenderHint(QPainter::Antialiasing, false);
            QPen pen(l.color, l.width, l.dashed ? Qt::DashLine : Qt::SolidLine, Qt::FlatCap);
            p.setPen(pen);
            p.drawLine(l.from, l.to);
            break;
        }
        case TicketPlugin::Item::Frame: {
            const TicketFrameItem& f = plugin.frames[std::size_t(it.index)];
            p.setRenderHint(QPainter::Antialiasing, false);
            if (f.fill.isValid())
                p.fillRect(f.box, f.fill);
            // The frame lies inside its box: w strips of the given width on each side.
            const QRect b = f.box;
            const int w = std::min({f.width, (b.width() + 1) / 2, (b.height() + 1) / 2});
            p.fillRect(QRect(b.left(), b.top(), b.width(), w), f.color);
            p.fillRect(QRect(b.left(), b.bottom() - w + 1, b.width(), w), f.color);
            p.fillRect(QRect(b.left(), b.top(), w, b.height()), f.color);
            p.fillRect(QRect(b.right() - w + 1, b.top(), w, b.height()), f.color);
            break;
        }
        case TicketPlugin::Item::Barcode:
            drawBarcode(p, plugin, plugin.barcodes[std::size_t(it.index)], values);
            break;
        }
    }
}

void TicketRenderer::drawText(QPainter& p, const TicketTextItem& item, const TicketValues& values)
{
    const QRect box = item.box;
    if (item.fill.isValid())
        p.fillRect(box, item.fill);
    if (item.frame) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(item.color, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box.adjusted(0, 0, -1, -1));
    }
    const QString text = item.text.expand(values);
    if (text.isEmpty())
        return;
    const QFont font = fontFor(item);
    const QFontMetrics fm(font);
    const int inset = item.frame ? 2 : 0;
    const QRect inner = box.adjusted(inset, 0, -inset, 0);
    const int advance = fm.horizontalAdvance(text);

    p.save();
    p.setClipRect(box, Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(font);
    p.setPen(item.color);
    // A text wider than its box is condensed, as a ticket printer does, never cut.
    double scale = 1.0;
    if (advance > inner.width() && inner.width() > 0)
        scale = double(inner.width()) / double(advance);
    const double width = advance * scale;
    double x = inner.left();
    if (item.align == TicketAlign::Center)
        x = inner.left() + (inner.width() - width) / 2.0;
    else if (item.align == TicketAlign::Right)
        x = inner.left() + inner.width() - width;
    // Centre the glyphs' ascent and descent in the box.
    const double baseline = inner.top() + (inner.height() - (fm.ascent() + fm.descent())) / 2.0 + fm.ascent();
    p.translate(x, baseline);
    p.scale(scale, 1.0);
    p.drawText(QPointF(0, 0), text);
    p.restore();
}

void TicketRenderer::drawBarcode(QPainter& p, const TicketPlugin& plugin, const TicketBarcodeItem& item,
                                 const TicketValues& values)
{
    const std::optional<QString> symbol = Nw7Barcode::symbolFor(plugin, values.route, values.stopNo);
    if (!symbol)
        return;
    const std::vector<int> elements = Nw7Barcode::elements(*symbol, item.narrow, item.wide);
    int total = 0;
    for (int e : elements)
        total += e;
    // Whole pixels only, so every bar keeps its exact width.
    int x = item.box.left() + (item.box.width() - total) / 2;
    p.setRenderHint(QPainter::Antialiasing, false);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i % 2 == 0)
            p.fillRect(QRect(x, item.box.top(), elements[i], item.box.height()), Qt::black);
        x += elements[i];
    }
}
