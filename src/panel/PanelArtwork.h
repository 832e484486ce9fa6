#pragma once
#include <QImage>
#include <future>
#include <utility>

// The built-in panel picture (522 x 240): a black rounded panel in a light grey
// border, the stop-name frame on the left, six station names over six segment
// windows showing an unlit 888 under the fare digits, the fare heading and a note.
QImage builtInPanelArtwork();

// The same picture without the station names: what the ticket numbers, when
// shown, put in their place.
QImage builtInPanelFace();

// Both pictures, drawn on a thread of their own while the caller goes on: the
// panel's first texts load its fonts, the longest step of its building.
class PanelArtworkJob {
public:
    PanelArtworkJob();
    ~PanelArtworkJob();
    PanelArtworkJob(const PanelArtworkJob&) = delete;
    PanelArtworkJob& operator=(const PanelArtworkJob&) = delete;

    // Waits for the pictures; once.
    void take(QImage& artwork, QImage& face);

private:
    std::future<std::pair<QImage, QImage>> job_;
};

// The header row of the station names, above the segment windows' borders.
inline constexpr int kStationNamesBottom = 38;
