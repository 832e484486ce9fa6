#pragma once
// Plays a recorded track back at its own pace times a rate, from a moment in it:
// each point is given as a fix when its time comes on the timer.
#include <QString>

#include "gps/PositionSource.h"
#include "gps/Track.h"

class SequenceTimer;

class TrackReplay : public PositionSource {
    Q_OBJECT
public:
    // rate > 0; startMs from the track's first point.
    TrackReplay(Track track, QString name, double rate, qint64 startMs, SequenceTimer& timer, QObject* parent = nullptr);

    void start() override;
    QString name() const override { return name_; }

    // "--gps-start": "+90", "90", "+1:30", "+0:01:30" are offsets from the first point;
    // "09:12:30" a time of day (UTC, the track's own times) and "2024-05-01T09:12:30Z"
    // (or with +09:00) a moment. Empty is the first point.
    static bool parseStart(const QString& text, const Track& track, qint64* startMs, QString* error);

private:
    void play();

    Track track_;
    QString name_;
    double rate_;
    qint64 startMs_;
    SequenceTimer& timer_;
    std::size_t next_ = 0;
    qint64 playedMs_ = 0;   // wall ms of the point played last, from the start
};
