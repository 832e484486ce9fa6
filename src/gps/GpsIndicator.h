#pragma once
// The console's "GPS" lamp: grey while stepping by position is off, red without a
// fix, green on the route, amber off it. Its tooltip says more.
#include <QLabel>

#include "gps/PositionStepper.h"

class GpsIndicator : public QLabel {
    Q_OBJECT
public:
    GpsIndicator(PositionStepper& stepper, QWidget* console);

    // The lamp's colours: text and background, per state.
    static QColor textColour(PositionStepper::Indicator state);
    static QColor backgroundColour(PositionStepper::Indicator state);

protected:
    bool event(QEvent* event) override;

private:
    void refresh();

    PositionStepper& stepper_;
};
