#pragma once
// Segment-digit display control: a row of `Keta` cells, each showing the unlit
// "8" pattern with the value's digits lit over it.
#include <QImage>
#include <QVariant>
#include <QWidget>
#include <cstdint>

#include "controls/digit/SegmentFont.h"
#include "core/OleColor.h"

class M_Degit : public QWidget {
    Q_OBJECT
public:
    explicit M_Degit(QWidget* parent = nullptr);

    OleColor BaseForeColor() const { return baseForeColor_; }
    void setBaseForeColor(OleColor c);
    OleColor DegitForeColor() const { return degitForeColor_; }
    void setDegitForeColor(OleColor c);
    std::int16_t FillZero() const { return fillZero_; }
    void setFillZero(std::int16_t v);
    std::int16_t ZeroMode() const { return zeroMode_; }
    void setZeroMode(std::int16_t v);
    std::int16_t Shift() const { return shift_; }
    void setShift(std::int16_t v);
    std::int16_t Keta() const { return keta_; }
    void setKeta(std::int16_t v);
    std::int16_t DegitSize() const { return degitSize_; }
    void setDegitSize(std::int16_t v);
    std::int16_t DegitStyle() const { return degitStyle_; }
    void setDegitStyle(std::int16_t v);
    // Empty (invalid QVariant or empty text), an integer, a double, or a text.
    QVariant Value() const { return value_; }
    void setValue(const QVariant& v);
    bool UserSet() const { return userSet_; }
    void setUserSet(bool v) { userSet_ = v; }
    OleColor BackColor() const { return backColor_; }
    void setBackColor(OleColor c);
    WId hwnd() const { return const_cast<M_Degit*>(this)->winId(); }

    void ResetDegit(bool nMode);
    std::int32_t ShowSetDlg();

    // The control's persistent picture, as painted.
    const QImage& image() const
    {
        ensureDrawn();
        return surface_;
    }

    // Shown `zoom` times its size, each pixel repeated; the picture stays 1x.
    int zoom() const { return zoom_; }
    void setZoom(int zoom);
    // Paints the control at `factor` times its own size onto p at the origin.
    void paintScaled(QPainter& p, int factor) const;

Q_SIGNALS:
    void DblClick();
    void propertyChanged(const char* name);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    // Every property change asks for a new picture; it is drawn once, when next
    // painted or asked for (a start sets each property of every digit in turn).
    void DrawDegit(const QVariant& value);
    void ensureDrawn() const;
    void resizeToCells();

    OleColor baseForeColor_ = 0x969696;
    OleColor degitForeColor_ = 0x72D2F8;
    std::int16_t fillZero_ = 0;
    std::int16_t zeroMode_ = 0;
    std::int16_t shift_ = 0;
    std::int16_t keta_ = 4;
    std::int16_t degitSize_ = 0;
    std::int16_t degitStyle_ = 0;
    QVariant value_ = 0;
    bool userSet_ = true;
    OleColor backColor_ = 0x808080;
    int textSpacing_ = 0;
    bool bold_ = true;
    mutable QImage surface_;
    mutable bool dirty_ = false;
    QString drawnText_;
    mutable SegmentFont font_;
    int zoom_ = 1;
};
