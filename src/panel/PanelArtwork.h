#pragma once
#include <QImage>

// The built-in panel picture (522 x 240): a black rounded panel in a light grey
// border, the stop-name frame on the left, six station names over six segment
// windows showing an unlit 888 under the fare digits, the fare heading and a note.
QImage builtInPanelArtwork();
