#pragma once
// Where fixes come from: the gpsd daemon, a recorded track, another program.
#include <QObject>
#include <QString>

#include "gps/GeoPoint.h"

class PositionSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PositionSource() override = default;

    virtual void start() = 0;
    // What the source is, for messages: "gpsd localhost:2947", "ride.gpx".
    virtual QString name() const = 0;

Q_SIGNALS:
    // A position with the time it was taken (ms since 1970, UTC; the track's own times).
    void fix(GeoPoint position, qint64 timeMs);
    // The receiver's kind of fix, where the source knows it ("2D", "3D").
    void receiverMode(const QString& mode);
    // The receiver has no fix now (gpsd reports no fix, or the daemon went away).
    void noFix(const QString& why);
    // Something the user should read once: a track's skipped lines, a lost daemon.
    void note(const QString& text);
    // A track has been played to its end.
    void finished();
};
