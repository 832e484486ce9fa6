/*
 * Shows the stepper's state as a small coloured label on top of the console. The constructor
 * connects indicatorChanged to refresh() and also calls refresh() once, so the colours are right
 * before the first signal. refresh() copies the two static colour functions' answers into the
 * palette, while the tooltip is built in event() each time it is requested. The stepper is held by
 * reference and has to outlive the label.
 */
#include "gps/GpsIndicator.h"

#include <QEvent>
#include <QFont>
#include <QHelpEvent>
#include <QToolTip>

namespace {

// Left of the keypad's "リセット", inside its frame: free on the console.
constexpr QRect kPlace(4, 150, 20, 13);

} // namespace

GpsIndicator::GpsIndicator(PositionStepper& stepper, QWidget* console) : QLabel(console), stepper_(stepper)
{
    setObjectName(QStringLiteral("GpsIndicator"));
    setText(QStringLiteral("GPS"));
    setAlignment(Qt::AlignCenter);
    QFont f = font();
    f.setPixelSize(8);
    f.setBold(true);
    setFont(f);
    setGeometry(kPlace);
    // Without this the label would not paint its palette's Window colour, and backgroundColour()
    // would have no visible effect.
    setAutoFillBackground(true);
    connect(&stepper_, &PositionStepper::indicatorChanged, this, &GpsIndicator::refresh);
    refresh();
    raise();
}

QColor GpsIndicator::textColour(PositionStepper::Indicator state)
{
    switch (state) {
    case PositionStepper::Indicator::Off:
        return QColor(0x80, 0x80, 0x80);
    case PositionStepper::Indicator::NoFix:
        return QColor(0xFF, 0x40, 0x40);
    case PositionStepper::Indicator::OnRoute:
    case PositionStepper::Indicator::OffRoute:
        return Qt::black;
    }
    // Reached only for a value outside the enumerators, as each of them returns above.
    return Qt::black;
}

QColor GpsIndicator::backgroundColour(PositionStepper::Indicator state)
{
    switch (state) {
    case PositionStepper::Indicator::Off:
    case PositionStepper::Indicator::NoFix:
        return Qt::black;
    case PositionStepper::Indicator::OnRoute:
        return QColor(0x30, 0xD0, 0x30);
    case PositionStepper::Indicator::OffRoute:
        return QColor(0xFF, 0xB0, 0x00);
    }
    return Qt::black;
}

void GpsIndicator::refresh()
{
    const auto state = stepper_.indicator();
    // Starting from the present palette leaves its other roles unchanged.
    QPalette p = palette();
    p.setColor(QPalette::WindowText, textColour(state));
    p.setColor(QPalette::Window, backgroundColour(state));
    setPalette(p);
}

bool GpsIndicator::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // Said when asked, so the fix's age is that of the moment.
        QString text = stepper_.statusText();
        for (const QString& problem : stepper_.positionProblems())
            text += u'\n' + problem;
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, this);
        // True marks the event as handled, so QLabel does not process it as well.
        return true;
    }
    return QLabel::event(event);
}
