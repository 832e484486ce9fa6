#include "controls/digit/M_Degit.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

#include "controls/digit/DegitLimits.h"
#include "controls/digit/DegitText.h"
#include "platform/QeltRes.h"

namespace {
// The surface before any host sets a drawing property: four cells of size 0.
constexpr QSize kInitialSurface(52, 20);
} // namespace

M_Degit::M_Degit(QWidget* parent)
    : QWidget(parent)
    , surface_(kInitialSurface, QImage::Format_RGB32)
{
    // Not a Windows 95 family system: no extra text spacing, bold digits.
    textSpacing_ = 0;
    bold_ = true;
    // Creation draws with no places yet, which only clears the surface.
    surface_.fill(toQColor(backColor_));
    resize(kInitialSurface);
}

void M_Degit::setBaseForeColor(OleColor c)
{
    baseForeColor_ = c;
    Q_EMIT propertyChanged("BaseForeColor");
    DrawDegit(value_);
}

void M_Degit::setDegitForeColor(OleColor c)
{
    degitForeColor_ = c;
    Q_EMIT propertyChanged("DegitForeColor");
    DrawDegit(value_);
}

void M_Degit::setFillZero(std::int16_t v)
{
    fillZero_ = std::int16_t(DegitLimits::fitFillZero(v, keta_));
    Q_EMIT propertyChanged("FillZero");
}

void M_Degit::setZeroMode(std::int16_t v)
{
    zeroMode_ = std::int16_t(DegitLimits::fitZeroMode(v));
    Q_EMIT propertyChanged("ZeroMode");
}

void M_Degit::setShift(std::int16_t v)
{
    shift_ = std::int16_t(DegitLimits::fitShift(v, keta_));
    Q_EMIT propertyChanged("Shift");
}

void M_Degit::setKeta(std::int16_t v)
{
    keta_ = std::int16_t(DegitLimits::fitKeta(v));
    Q_EMIT propertyChanged("Keta");
    resizeToCells();
    DrawDegit(value_);
}

void M_Degit::setDegitSize(std::int16_t v)
{
    degitSize_ = std::int16_t(DegitLimits::fitDegitSize(v));
    Q_EMIT propertyChanged("DegitSize");
    resizeToCells();
    DrawDegit(value_);
}

void M_Degit::setDegitStyle(std::int16_t v)
{
    degitStyle_ = v;
    Q_EMIT propertyChanged("DegitStyle");
    DrawDegit(value_);
}

void M_Degit::setValue(const QVariant& v)
{
    value_ = v;
    Q_EMIT propertyChanged("Value");
    DrawDegit(value_);
}

void M_Degit::setBackColor(OleColor c)
{
    backColor_ = c;
    Q_EMIT propertyChanged("BackColor");
    surface_.fill(toQColor(backColor_));
    DrawDegit(value_);
}

void M_Degit::ResetDegit(bool nMode)
{
    const std::int16_t shift = shift_;
    const std::int16_t zeroMode = zeroMode_;
    const std::int16_t fillZero = fillZero_;
    setShift(0);
    setZeroMode(0);
    setFillZero(0);
    setValue(nMode ? QVariant(QString(keta_, QLatin1Char('8'))) : QVariant(QString()));
    setShift(shift);
    setZeroMode(zeroMode);
    setFillZero(fillZero);
}

std::int32_t M_Degit::ShowSetDlg()
{
    std::int16_t zeroMode = zeroMode_;
    std::int16_t shift = shift_;
    std::int16_t fillZero = fillZero_;
    const std::int32_t result = Call_dlg100(this, keta_, zeroMode, shift, fillZero);
    // Stored as the dialog left them: the dialog already offers only what fits.
    zeroMode_ = zeroMode;
    shift_ = shift;
    fillZero_ = fillZero;
    DrawDegit(value_);
    return result;
}

void M_Degit::paintEvent(QPaintEvent* e)
{
    ensureDrawn();
    QPainter p(this);
    if (zoom_ == 1) {
        p.drawImage(e->rect().topLeft(), surface_, e->rect());
        return;
    }
    // The picture's whole pixels under the dirty part, each repeated zoom times.
    const QRect dirty = e->rect();
    const QRect source(dirty.left() / zoom_, dirty.top() / zoom_, dirty.right() / zoom_ - dirty.left() / zoom_ + 1,
                       dirty.bottom() / zoom_ - dirty.top() / zoom_ + 1);
    p.drawImage(QRect(source.topLeft() * zoom_, source.size() * zoom_), surface_, source);
}

void M_Degit::setZoom(int zoom)
{
    zoom_ = std::max(zoom, 1);
    setFixedSize(surface_.size() * zoom_);
    update();
}

void M_Degit::paintScaled(QPainter& p, int factor) const
{
    ensureDrawn();
    p.drawImage(QRect(QPoint(0, 0), surface_.size() * factor), surface_);
}

void M_Degit::mouseDoubleClickEvent(QMouseEvent* e)
{
    e->accept();
    Q_EMIT DblClick();
}

void M_Degit::resizeToCells()
{
    const QSize cell = DegitLimits::cellSize(degitSize_);
    const QSize size(keta_ * cell.width(), cell.height());
    setFixedSize(size * zoom_);
    surface_ = QImage(size, QImage::Format_RGB32);
    surface_.fill(toQColor(backColor_));
}

void M_Degit::DrawDegit(const QVariant& value)
{
    // The text as the settings give it now: those that do not redraw show only at the next drawing.
    drawnText_ = DegitText::visible(value, {keta_, zeroMode_, shift_, fillZero_});
    dirty_ = true;
    update();
}

void M_Degit::ensureDrawn() const
{
    if (!dirty_)
        return;
    dirty_ = false;
    const SegmentStyle style = SegmentFont::styleFor(degitStyle_);
    const QSize cell = DegitLimits::cellSize(degitSize_);
    const QString& text = drawnText_;

    surface_.fill(toQColor(backColor_));
    {
        QPainter p(&surface_);
        const int advance = cell.width() + textSpacing_;
        // The glyphs are laid out in cell coordinates, so the typeface's one-pixel
        // raise is part of their design and the cells start at the top edge.
        for (int i = 0; i < keta_; ++i)
            p.drawImage(i * advance, 0, font_.glyph(QLatin1Char('8'), cell, style, baseForeColor_, bold_));
        int x = surface_.width() - int(text.size()) * advance;
        for (const QChar ch : text) {
            p.drawImage(x, 0, font_.glyph(ch, cell, style, degitForeColor_, bold_));
            x += advance;
        }
    }
}
