#pragma once
// The 256 colours of an animated GIF, chosen from the colours its frames use.
#include <QHash>
#include <QImage>
#include <QList>
#include <cstdint>

class GifPalette {
public:
    static constexpr int kMaxColours = 256;

    GifPalette() = default;
    explicit GifPalette(QList<QRgb> colours) : colours_(std::move(colours)) {}
    static GifPalette fromImages(const QList<QImage>& images);

    const QList<QRgb>& colours() const { return colours_; }
    bool isEmpty() const { return colours_.isEmpty(); }
    // The nearest colour's index; exact for a colour of the palette.
    std::uint8_t indexOf(QRgb colour);
    // For frames not known in advance (a live recording): a new colour takes the
    // next free index while there is one, and an index never changes its colour,
    // so the frames before stay right; past 256 colours, the nearest.
    std::uint8_t indexGrowing(QRgb colour);

private:
    QList<QRgb> colours_;
    QHash<QRgb, std::uint8_t> nearest_;
};

// Counts the colours of the frames and makes a palette of them: every colour when
// there are at most 256, otherwise a median cut weighted by how often each shows.
class GifPaletteBuilder {
public:
    void add(const QImage& image);
    QList<QRgb> build(int maxColours = GifPalette::kMaxColours) const;

private:
    QHash<QRgb, std::int64_t> counts_;
    // Past this many distinct colours, new ones are rounded to 5 bits a channel.
    static constexpr int kMaxDistinct = 1 << 16;
};
