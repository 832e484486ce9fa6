#pragma once
#include <QImage>

// The built-in panel picture (522 x 240): a black rounded panel in a light grey
// border, the stop-name frame on the left, six station names over six segment
// windows showing an unlit 888 under the fare digits, the fare heading and a note.
QImage builtInPanelArtwork();

// The same picture without the station names: what the ticket numbers, when
// shown, put in their place.
QImage builtInPanelFace();

// The header row of the station names, above the segment windows' borders.
inline constexpr int kStationNamesBottom = 38;
