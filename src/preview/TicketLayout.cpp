/*
 * Draws a ticket into an image from a plug-in whose fonts and shaped texts are kept between stops.
 * The constructor prepares one entry of texts_ per text item, under the same index. draw() lays
 * the paper and then follows plugin_.order, so later items cover earlier ones. drawText() expands
 * its template and asks shaped() for the layout, which is rebuilt when the expanded text differs
 * from the one held.
 */
#include "preview/TicketLayout.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include "preview/Nw7Barcode.h"
#include "preview/TicketRenderer.h"
#include "preview/TicketTemplate.h"

TicketLayout::TicketLayout(TicketPlugin plugin) : plugin_(std::move(plugin))
{
    // Sized once and not again, so the references shaped() hands out stay valid while the layout
    // lives.
    texts_.resize(plugin_.texts.size());
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        Text& t = texts_[i];
        t.font = TicketRenderer::fontFor(plugin_.texts[i]);
        const QFontMetricsF fm(t.font);
        t.ascent = fm.ascent();
        t.descent = fm.descent();
    }
}

// Defined here, where QTextLayout is a complete type: the header merely declares it, and
// unique_ptr needs the full type to delete it.
TicketLayout::~TicketLayout() = default;

// Returns the entry with layout and width matching text. The caller passes text that is not empty;
// drawText() returns before this for an empty one.
TicketLayout::Text& TicketLayout::shaped(std::size_t index, const QString& text)
{
    Text& t = texts_[index];
    if (t.layout && t.shown == text)
        return t;
    t.shown = text;
    t.layout = std::make_unique<QTextLayout>(text, t.font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    t.layout->setTextOption(option);
    t.layout->setCacheEnabled(true);
    t.layout->beginLayout();
    QTextLine line = t.layout->createLine();
    if (line.isValid()) {
        // Practically endless, so the line takes the whole text and its natural width can be
        // measured. Fitting it to the box is left to drawText().
        line.setLineWidth(1e7);
        line.setPosition(QPointF(0, 0));
    }
    t.layout->endLayout();
    t.width = line.isValid() ? line.naturalTextWidth() : 0;
    ++shapings_;
    return t;
}

void TicketLayout::draw(const TicketValues& values, QImage& target)
{
    if (target.isNull())
        return;
    QPainter p(&target);
    // Keeps items inside both the ticket and the image, whichever is smaller.
    p.setClipRect(QRect(QPoint(0, 0), plugin_.size).intersected(target.rect()));
    p.fillRect(QRect(QPoint(0, 0), plugin_.size), plugin_.paper);
    for (const TicketPlugin::Item& it : plugin_.order) {
        switch (it.kind) {
        case TicketPlugin::Item::Text:
            drawText(p, std::size_t(it.index), values);
            break;
        case TicketPlugin::Item::Line: {
            const TicketLineItem& l = plugin_.lines[std::size_t(it.index)];
            p.setRenderHint(QPainter::Antialiasing, false);
            QPen pen(l.color, l.width, l.dashed ? Qt::DashLine : Qt::SolidLine, Qt::FlatCap);
            p.setPen(pen);
            p.drawLine(l.from, l.to);
            break;
        }
        case TicketPlugin::Item::Frame: {
            const TicketFrameItem& f = plugin_.frames[std::size_t(it.index)];
            p.setRenderHint(QPainter::Antialiasing, false);
            if (f.fill.isValid())
                p.fillRect(f.box, f.fill);
            // The frame lies inside its box: w strips of the given width on each side.
            const QRect b = f.box;
            // Half the box, rounded up, is the most a strip may take, or it would leave the box on
            // the far side. A box 5 pixels wide with width 4 gets strips of 3, which meet in the
            // middle.
            const int w = std::min({f.width, (b.width() + 1) / 2, (b.height() + 1) / 2});
            p.fillRect(QRect(b.left(), b.top(), b.width(), w), f.color);
            p.fillRect(QRect(b.left(), b.bottom() - w + 1, b.width(), w), f.color);
            p.fillRect(QRect(b.left(), b.top(), w, b.height()), f.color);
            p.fillRect(QRect(b.right() - w + 1, b.top(), w, b.height()), f.color);
            break;
        }
        case TicketPlugin::Item::Barcode:
            drawBarcode(p, plugin_.barcodes[std::size_t(it.index)], values);
            break;
        }
    }
}

void TicketLayout::drawText(QPainter& p, std::size_t index, const TicketValues& values)
{
    const TicketTextItem& item = plugin_.texts[index];
    const QRect box = item.box;
    if (item.fill.isValid())
        p.fillRect(box, item.fill);
    if (item.frame) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(item.color, 1));
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen paints one pixel beyond the rectangle's size, so a 100 × 20 box is drawn
        // as 99 × 19 to stay inside.
        p.drawRect(box.adjusted(0, 0, -1, -1));
    }
    const QString text = item.text.expand(values);
    // Fill and border are already painted, so an empty value still shows its box.
    if (text.isEmpty())
        return;
    const Text& t = shaped(index, text);
    const int inset = item.frame ? 2 : 0;
    const QRect inner = box.adjusted(inset, 0, -inset, 0);
    const qreal advance = t.width;

    // Clip, hints and transform below belong to this text alone; restore() keeps them from the
    // next item.
    p.save();
    p.setClipRect(box, Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setPen(item.color);
    // A text wider than its box is condensed, as a ticket printer does, never cut.
    double scale = 1.0;
    // With 96 pixels of room and a text of 120 the scale is 0.8. Height is left alone.
    if (advance > inner.width() && inner.width() > 0)
        scale = double(inner.width()) / advance;
    const double width = advance * scale;
    double x = inner.left();
    if (item.align == TicketAlign::Center)
        x = inner.left() + (inner.width() - width) / 2.0;
    else if (item.align == TicketAlign::Right)
        x = inner.left() + inner.width() - width;
    // Centre the glyphs' ascent and descent in the box.
    const double baseline = inner.top() + (inner.height() - (t.ascent + t.descent)) / 2.0 + t.ascent;
    // Moving before scaling keeps x and baseline in ticket pixels; in the other order x would be
    // condensed too.
    p.translate(x, baseline);
    p.scale(scale, 1.0);
    // draw() places the top of the line, so going up by its ascent puts the baseline on the
    // origin.
    t.layout->draw(&p, QPointF(0, -t.layout->lineAt(0).ascent()));
    p.restore();
}

void TicketLayout::drawBarcode(QPainter& p, const TicketBarcodeItem& item, const TicketValues& values) const
{
    const std::optional<QString> symbol = Nw7Barcode::symbolFor(plugin_, values.route, values.stopNo);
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
        // Elements alternate from a bar, so even indexes are bars and odd ones are spaces that
        // just advance x.
        if (i % 2 == 0)
            p.fillRect(QRect(x, item.box.top(), elements[i], item.box.height()), Qt::black);
        x += elements[i];
    }
}
