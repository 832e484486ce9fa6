// Arbitrary bytes as a ride's track (GPX and NMEA) and as a route's stop positions,
// then the track's points through the route rule: what is read is always usable.
#include <QBuffer>

#include "FuzzSupport.h"
#include "gps/RouteProgress.h"
#include "gps/StopPositions.h"
#include "gps/Track.h"

namespace {

// The same bytes go through both track readers and the points of both are pooled; checkTrack holds
// each reader's result to its bounds and to strictly rising times, so two points with equal times
// fail. The bytes are then read again as stop positions, and only when that succeeds do the pooled
// points drive a RouteProgress built on those stops.
void checkTrack(const Track& track)
{
    FD_FUZZ_CHECK(qsizetype(track.points.size()) <= Track::kMaxPoints);
    FD_FUZZ_CHECK(track.skips.size() <= Track::kNamedSkips && track.skips.size() <= track.skipped);
    for (std::size_t i = 0; i < track.points.size(); ++i) {
        FD_FUZZ_CHECK(track.points[i].position.valid());
        if (i > 0)
            FD_FUZZ_CHECK(track.points[i].timeMs > track.points[i - 1].timeMs);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<TrackPoint> fixes;
    for (auto read : {&TrackFile::readGpx, &TrackFile::readNmea}) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        Track track;
        QString error;
        const bool ok = read(buffer, track, &error);
        FD_FUZZ_CHECK(ok == !track.points.empty());
        FD_FUZZ_CHECK(ok || !error.isEmpty());
        checkTrack(track);
        // Times can step back where the second reader's points join the first's; the loop over
        // fixes passes on positions alone.
        fixes.insert(fixes.end(), track.points.begin(), track.points.end());
    }

    StopPositions positions;
    QString error;
    if (!positions.read(bytes, -1, &error)) {
        FD_FUZZ_CHECK(!error.isEmpty() && positions.stops().empty());
        return 0;
    }
    FD_FUZZ_CHECK(int(positions.stops().size()) <= StopPositions::kMaxStops);
    // Written back, the positions read the same.
    StopPositions again;
    FD_FUZZ_CHECK(again.read(StopPositions::write(positions.stops()), int(positions.stops().size()), &error));
    // Only the presence of a point is compared, so coordinates may change in writing without
    // failing here.
    for (std::size_t k = 0; k < positions.stops().size(); ++k)
        FD_FUZZ_CHECK(again.stops()[k].point.has_value() == positions.stops()[k].point.has_value());

    RouteProgress rule(positions.stops());
    int shown = 1;
    rule.setShownStop(shown);
    for (const TrackPoint& p : fixes) {
        const RouteProgress::Step step = rule.fix(p.position);
        if (step.kind != RouteProgress::Step::Kind::None) {
            // A step must move forward: with stop 1 shown and 5 stops, 2 to 5 pass, while 1 again
            // or 6 fails.
            FD_FUZZ_CHECK(step.stop > shown && step.stop <= rule.stopCount());
            shown = step.stop;
        }
        // fix() has to move the rule's own shown stop, since setShownStop is not called again.
        FD_FUZZ_CHECK(rule.shownStop() == shown);
    }
    return 0;
}
