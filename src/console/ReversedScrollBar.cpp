#include "console/ReversedScrollBar.h"

#include "console/FocusMark.h"

ReversedScrollBar::ReversedScrollBar(QWidget* parent)
    : QScrollBar(Qt::Horizontal, parent)
{
    setInvertedAppearance(true);
    connect(this, &QAbstractSlider::actionTriggered, this, &ReversedScrollBar::reverse);
}

void ReversedScrollBar::keyPressEvent(QKeyEvent* event)
{
    keying_ = true;
    QScrollBar::keyPressEvent(event);
    keying_ = false;
}

void ReversedScrollBar::paintEvent(QPaintEvent* event)
{
    QScrollBar::paintEvent(event);
    // Shown however the focus came: the arrow keys go here instead of stepping.
    if (hasFocus()) {
        QPainter p(this);
        FocusMark::draw(p, rect(), FocusMark::outline(*this));
    }
}

void ReversedScrollBar::reverse(int action)
{
    if (keying_)
        return;
    // Called before the action's position becomes the value: value() is still the old one.
    switch (action) {
    case SliderSingleStepAdd: setSliderPosition(value() - singleStep()); break;
    case SliderSingleStepSub: setSliderPosition(value() + singleStep()); break;
    case SliderPageStepAdd: setSliderPosition(value() - pageStep()); break;
    case SliderPageStepSub: setSliderPosition(value() + pageStep()); break;
    default: break;
    }
}
