#pragma once
// Stepping by position on the live console: the stepper, its "GPS" lamp, the
// context-menu toggle "位置で送る" (kept in the view file) and the source --gps names.
#include <QString>
#include <memory>

#include "gps/GpsViewFile.h"
#include "gps/PositionStepper.h"

class GpsIndicator;
class PositionSource;
class SequenceTimer;
struct Track;

class PositionStepping {
public:
    PositionStepping(frmCtl& console, const SettingsStore& settings, GpsViewFile viewFile);
    ~PositionStepping();

    PositionStepper& stepper() { return *stepper_; }

    // --gps: gpsd at an address, or a track (replayed from when a route is set).
    void useGpsd(const QString& host, const QString& port, SequenceTimer& timer);
    void useTrack(Track track, const QString& name, double rate, qint64 startMs, SequenceTimer& timer);
    // A fix from another program (D-Bus, fd-ctl): shows the lamp.
    QString fix(GeoPoint position, qint64 timeMs);

private:
    void use(std::unique_ptr<PositionSource> source, bool afterRoute);
    void showLamp();

    frmCtl& console_;
    GpsViewFile viewFile_;
    std::unique_ptr<PositionStepper> stepper_;
    GpsIndicator* lamp_ = nullptr;
    std::unique_ptr<PositionSource> source_;
};
