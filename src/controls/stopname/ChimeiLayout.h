#pragma once
// Where the cells of a stop name stand on the dot strip.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

struct ChimeiLayout {
    static constexpr int kStillStripHeight = 192;
    static constexpr int kCellPitchScroll = 32;
    static constexpr int kMaxStillCells = 6;

    int first = 0;        // c: top of the first cell on the strip
    int pitch = 0;        // d: distance from one cell's top to the next
    int stripHeight = kStillStripHeight;
    bool scrolls = false; // more cells than the window holds

    // The layout of a name of `cells` whole cells (bytes / 2); `mode` only
    // matters for two cells.
    static ChimeiLayout forCells(int cells, std::int16_t mode);

    // Top of piece k (0-based). A trailing single byte is piece `cells` and
    // lands at first + pitch * cells, which may lie past the strip.
    int pieceTop(int k) const { return first + pitch * k; }

    // Number of whole cells of text: its code page 932 byte count / 2.
    static int cellCount(const QString& text);

    // The name cut into two-byte pieces of its code page 932 form, each
    // converted back to text: one full-width character, or up to two half-width.
    static QStringList pieces(const QString& text);
    // The same from the code page 932 form itself (encoded once by the caller).
    static QStringList piecesOf(const QByteArray& cp932);
};
