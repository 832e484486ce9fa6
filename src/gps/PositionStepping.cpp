/*
 * Wires the stepper into the running console. Fixes come in two ways: through the console's
 * position sink to fix(), or from the source held in source_, whose signals go straight to the
 * stepper. The lamp stays hidden until one of these ways is first used.
 */
#include "gps/PositionStepping.h"

#include <QAction>
#include <QMenu>
#include <cstdio>

#include "console/frmCtl.h"
#include "core/DataIo.h"
#include "gps/GpsIndicator.h"
#include "gps/GpsdSource.h"
#include "gps/TrackReplay.h"

PositionStepping::PositionStepping(frmCtl& console, const SettingsStore& settings, GpsViewFile viewFile)
    : console_(console), viewFile_(std::move(viewFile)), stepper_(std::make_unique<PositionStepper>(console, settings))
{
    // With no choice stored in the view file, stepping is on.
    stepper_->setEnabled(viewFile_.stepByPosition().value_or(true));
    lamp_ = new GpsIndicator(*stepper_, &console);
    lamp_->hide();
    console.setPositionSink([this](double lat, double lon, qint64 timeMs) { return fix({lat, lon}, timeMs); });
    console.addContextMenuExtra([this](QMenu& menu) {
        menu.addSeparator();
        QAction* toggle = menu.addAction(QStringLiteral("位置で送る"));
        toggle->setCheckable(true);
        // Set before toggled is connected, so building the menu does not write the view file.
        toggle->setChecked(stepper_->enabled());
        QObject::connect(toggle, &QAction::toggled, stepper_.get(), [this](bool on) {
            // The choice takes effect even when saving it fails; the failure is only printed.
            stepper_->setEnabled(on);
            if (QString error; !viewFile_.setStepByPosition(on, &error))
                std::fprintf(stderr, "%s\n", qUtf8Printable(error));
        });
        QAction* status = menu.addAction(stepper_->statusText());
        status->setEnabled(false);
    });
}

PositionStepping::~PositionStepping() = default;

void PositionStepping::showLamp()
{
    if (!lamp_->isVisible()) {
        lamp_->show();
        lamp_->raise();
    }
}

void PositionStepping::use(std::unique_ptr<PositionSource> source, bool afterRoute)
{
    // Replacing source_ destroys an earlier source and with it its connections. The new one is
    // connected before start(), so signals it sends while starting are received.
    source_ = std::move(source);
    stepper_->attach(*source_);
    QObject::connect(source_.get(), &PositionSource::note, source_.get(),
                     [](const QString& text) { std::fprintf(stderr, "%s\n", qUtf8Printable(text)); });
    showLamp();
    // A ride replayed begins once the driver has set the route, as the bus leaves.
    if (afterRoute && console_.data().RouteText.isEmpty()) {
        std::fprintf(stderr, "%s: starts when a route is set\n", qUtf8Printable(source_->name()));
        // This object stands for the wait. As the source's child it goes when the source does, and
        // deleting it at the first stop shown ends the connection, so start() runs once.
        auto* once = new QObject(source_.get());
        QObject::connect(&console_, &frmCtl::stopShown, once, [this, once] {
            delete once;
            source_->start();
        });
        return;
    }
    source_->start();
}

void PositionStepping::useGpsd(const QString& host, const QString& port, SequenceTimer& timer)
{
    use(std::make_unique<GpsdSource>(host, port, timer), false);
}

void PositionStepping::useTrack(Track track, const QString& name, double rate, qint64 startMs, SequenceTimer& timer)
{
    use(std::make_unique<TrackReplay>(std::move(track), name, rate, startMs, timer), true);
}

QString PositionStepping::fix(GeoPoint position, qint64 timeMs)
{
    showLamp();
    return stepper_->fix(position, timeMs);
}
