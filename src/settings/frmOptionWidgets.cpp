/*
 * Draws buttons that the stock widgets cannot show (a colour face, wrapped captions) and lays
 * other controls into the blanks of a check box caption. The paint handlers fill a style option
 * from the widget, let the style draw bevel or indicator, then add the colour or text themselves,
 * so clicking and toggling stay with the Qt base classes. The wrapping radio button measures and
 * paints with one shared indicator width. The check box finds the blank runs afresh whenever a
 * widget is embedded or the box is resized.
 */
#include "settings/frmOptionWidgets.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

ColourButton::ColourButton(QWidget* parent) : QPushButton(parent) {}

void ColourButton::setColour(OleColor c)
{
    colour_ = c;
    update();
}

void ColourButton::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text.clear();
    opt.icon = QIcon();
    p.drawControl(QStyle::CE_PushButtonBevel, opt);
    // The colour itself stays true even when the button is disabled.
    const int inset = isDown() ? 4 : 3;
    // The inset leaves the bevel's edge visible, and one more pixel while pressed makes the click
    // noticeable: a 40 by 22 button fills 34 by 16, or 32 by 14 when down.
    p.fillRect(rect().adjusted(inset, inset, -inset, -inset), toQColor(colour_));
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(2, 2, -2, -2);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

WrapButton::WrapButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void WrapButton::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text.clear();
    p.drawControl(QStyle::CE_PushButtonBevel, opt);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    // A pressed or checked button moves its caption one pixel right and down. The shift goes on
    // all four edges, so the rectangle keeps its size and the text wraps the same in both states.
    const int shift = (isDown() || isChecked()) ? 1 : 0;
    p.drawText(rect().adjusted(3 + shift, 3 + shift, -3 + shift, -3 + shift),
               Qt::AlignCenter | Qt::TextWordWrap, text());
}

WrapRadioButton::WrapRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

// Space taken left of the caption. Size calculation and painting must both use it: if they
// differed, the text could wrap into more lines than the height allows.
int WrapRadioButton::indicatorWidth() const
{
    return style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, this)
           + style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, this) + 2;
}

int WrapRadioButton::heightForWidth(int width) const
{
    // The floor of 20 keeps the rectangle valid when the width is smaller than the indicator. The
    // 10000 is only a height the text will not reach.
    const int textWidth = std::max(20, width - indicatorWidth());
    const QRect r = fontMetrics().boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, text());
    const int ind = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, this);
    return std::max(r.height(), ind) + 2;
}

QSize WrapRadioButton::sizeHint() const
{
    // Short captions stay on one line and long ones wrap at 440: a caption 200 wide asks for 202
    // plus the indicator, one 600 wide for 440 plus the indicator and a matching height.
    const int w = indicatorWidth() + std::min(fontMetrics().horizontalAdvance(text()) + 2, 440);
    return {w, heightForWidth(w)};
}

QSize WrapRadioButton::minimumSizeHint() const
{
    // Narrower than this the caption would take more lines than a page has room for.
    const int w = indicatorWidth() + std::min(fontMetrics().horizontalAdvance(text()) + 2, 380);
    return {w, heightForWidth(w)};
}

void WrapRadioButton::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const int indW = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, this);
    const int indH = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, this);
    const int lineH = fontMetrics().height();
    QStyleOptionButton ind = opt;
    // Centres the indicator on the first text line, not on the whole widget: with a line of 20 and
    // an indicator of 14 it starts at y 4. An indicator taller than the line starts at 1.
    ind.rect = QRect(1, 1 + std::max(0, (lineH - indH) / 2), indW, indH);
    p.drawPrimitive(QStyle::PE_IndicatorRadioButton, ind);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const QRect textRect(indicatorWidth(), 1, width() - indicatorWidth(), height() - 1);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = fontMetrics().boundingRect(textRect, Qt::TextWordWrap, text()).adjusted(-1, 0, 1, 0);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

GapCheckBox::GapCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

std::vector<std::pair<int, int>> GapCheckBox::gaps(const QString& text)
{
    std::vector<std::pair<int, int>> out;
    // The full-width space U+3000 counts as well as the ordinary one. Single spaces between words
    // are runs too, so "A  B C" gives [1,3) and [4,5), and they count in the gap index.
    const auto blank = [](QChar c) { return c == u' ' || c == QChar(0x3000); };
    for (int i = 0; i < text.size();) {
        if (!blank(text[i])) {
            ++i;
            continue;
        }
        int j = i;
        while (j < text.size() && blank(text[j]))
            ++j;
        out.emplace_back(i, j);
        i = j;
    }
    return out;
}

void GapCheckBox::embed(QWidget* w, int gapIndex)
{
    // The check box becomes the Qt parent and deletes the widget with itself. The plain pointer
    // kept below is used at every resize, so the widget must not be deleted earlier.
    w->setParent(this);
    embedded_.emplace_back(w, gapIndex);
    placeEmbedded();
    updateGeometry();
}

QSize GapCheckBox::sizeHint() const
{
    QSize s = QCheckBox::sizeHint();
    for (const auto& [w, gap] : embedded_)
        s.setHeight(std::max(s.height(), w->sizeHint().height() + 2));
    return s;
}

void GapCheckBox::resizeEvent(QResizeEvent* e)
{
    QCheckBox::resizeEvent(e);
    placeEmbedded();
}

void GapCheckBox::placeEmbedded()
{
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QRect contents = style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, this);
    const auto runs = gaps(text());
    const QFontMetrics fm = fontMetrics();
    for (const auto& [w, gap] : embedded_) {
        // An index without a matching run leaves the widget where it is.
        if (gap < 0 || gap >= int(runs.size()))
            continue;
        const auto [start, end] = runs[std::size_t(gap)];
        const int x0 = contents.left() + fm.horizontalAdvance(text().left(start));
        const int gapWidth = fm.horizontalAdvance(text().mid(start, end - start));
        // Two pixels stay free on each side, but never less than 36 in width: a gap of 60 gives
        // 56, while a gap of 20 gives 36, which overlaps the caption by 8 on both sides.
        const int width = std::max(36, gapWidth - 4);
        const int h = w->sizeHint().height();
        w->setGeometry(x0 + (gapWidth - width) / 2, (height() - h) / 2, width, h);
    }
}
