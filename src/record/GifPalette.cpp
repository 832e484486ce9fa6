/*
 * Reduces the colours of images to a small palette and maps single colours to palette indexes.
 * Colours are first counted over the added images; build() then returns them as they are if they
 * fit, or splits them into boxes and averages each box. Lookups go through a cache from colour to
 * index, shared by the fixed and the growing lookup, so it has to be renewed whenever the palette
 * gains a colour.
 */
#include "record/GifPalette.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

struct Entry {
    std::array<int, 3> c;
    std::int64_t count;
};

struct Box {
    std::vector<Entry> entries;
    int longest = 0;
    int range = 0;

    void measure()
    {
        // Below any real range, so a box of one colour still gets range 0. An empty box keeps -1.
        range = -1;
        for (int k = 0; k < 3; ++k) {
            int lo = 255, hi = 0;
            for (const Entry& e : entries) {
                lo = std::min(lo, e.c[std::size_t(k)]);
                hi = std::max(hi, e.c[std::size_t(k)]);
            }
            if (hi - lo > range) {
                range = hi - lo;
                longest = k;
            }
        }
    }

    // The mean weighted by pixel count, rounded by adding half the divisor: value 10 seen three
    // times and 20 once gives (50 + 2) / 4 = 13.
    QRgb average() const
    {
        std::array<std::int64_t, 3> sum{};
        std::int64_t n = 0;
        for (const Entry& e : entries) {
            for (std::size_t k = 0; k < 3; ++k)
                sum[k] += e.c[k] * e.count;
            n += e.count;
        }
        if (n == 0)
            return qRgb(0, 0, 0);
        return qRgb(int((sum[0] + n / 2) / n), int((sum[1] + n / 2) / n), int((sum[2] + n / 2) / n));
    }
};

} // namespace

GifPalette GifPalette::fromImages(const QList<QImage>& images)
{
    GifPaletteBuilder b;
    for (const QImage& i : images)
        b.add(i);
    return GifPalette(b.build());
}

std::uint8_t GifPalette::indexOf(QRgb colour)
{
    // Alpha is forced to opaque so that it neither splits cache entries nor affects the match.
    colour |= 0xFF000000u;
    const auto it = nearest_.constFind(colour);
    if (it != nearest_.constEnd())
        return *it;
    int best = 0;
    // Above the largest possible distance, 9 * 255 * 255 = 585225, so the first palette colour
    // always replaces it. On a tie the lower index stays; an empty palette gives 0.
    int bestDistance = 1 << 30;
    for (int i = 0; i < colours_.size(); ++i) {
        const QRgb p = colours_[i];
        const int dr = qRed(p) - qRed(colour), dg = qGreen(p) - qGreen(colour), db = qBlue(p) - qBlue(colour);
        // Green weighs most, as the eye is most sensitive to it: a difference of 10 costs 400 in
        // green, 300 in blue and 200 in red.
        const int distance = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    // Bounded: a frame of noise must not grow the table without end.
    if (nearest_.size() > (1 << 18))
        nearest_.clear();
    nearest_.insert(colour, std::uint8_t(best));
    return std::uint8_t(best);
}

std::uint8_t GifPalette::indexGrowing(QRgb colour)
{
    colour |= 0xFF000000u;
    const auto it = nearest_.constFind(colour);
    if (it != nearest_.constEnd())
        return *it;
    if (colours_.size() < kMaxColours) {
        colours_ << colour;
        // An earlier colour mapped to its nearest might be nearer to this one:
        // those mappings are made again.
        nearest_.clear();
        // The palette's own colours go back in at once; otherwise the next lookup of one would
        // miss and append it a second time.
        for (int i = 0; i < colours_.size(); ++i)
            nearest_.insert(colours_[i], std::uint8_t(i));
        return std::uint8_t(colours_.size() - 1);
    }
    return indexOf(colour);
}

void GifPaletteBuilder::add(const QImage& image)
{
    // This format holds one QRgb per pixel, which the cast of the scan line below relies on.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            QRgb c = line[x] | 0xFF000000u;
            // Colours already counted stay exact; only new ones lose their low three bits, so
            // 0x123456 counts as 0x103050. That adds at most 32768 further keys, which bounds the
            // table.
            if (counts_.size() >= kMaxDistinct && !counts_.contains(c))
                c &= 0xFFF8F8F8u;
            ++counts_[c];
        }
    }
}

QList<QRgb> GifPaletteBuilder::build(int maxColours) const
{
    QList<QRgb> result;
    if (counts_.size() <= maxColours) {
        for (auto it = counts_.constBegin(); it != counts_.constEnd(); ++it)
            result << it.key();
        // Hash order is not fixed, so sorting gives the same colours the same indexes each time.
        std::sort(result.begin(), result.end());
        return result;
    }
    std::vector<Box> boxes(1);
    for (auto it = counts_.constBegin(); it != counts_.constEnd(); ++it)
        boxes[0].entries.push_back({{qRed(it.key()), qGreen(it.key()), qBlue(it.key())}, it.value()});
    boxes[0].measure();
    while (int(boxes.size()) < maxColours) {
        // Split the box that spans the widest range of one channel.
        auto widest = std::max_element(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) {
            return a.range < b.range;
        });
        if (widest->range <= 0 || widest->entries.size() < 2)
            break;
        Box& box = *widest;
        const std::size_t k = std::size_t(box.longest);
        std::sort(box.entries.begin(), box.entries.end(),
                  [k](const Entry& a, const Entry& b) { return a.c[k] < b.c[k]; });
        std::int64_t total = 0;
        for (const Entry& e : box.entries)
            total += e.count;
        std::int64_t seen = 0;
        std::size_t cut = 1;
        // The cut falls where half the pixels are reached: counts 5, 1, 1, 1 split after the first
        // entry. The loop stops short of the last entry, so counts 1, 1, 6 split after the second
        // and neither half is empty.
        for (std::size_t i = 0; i + 1 < box.entries.size(); ++i) {
            seen += box.entries[i].count;
            cut = i + 1;
            if (seen * 2 >= total)
                break;
        }
        Box upper;
        upper.entries.assign(box.entries.begin() + std::ptrdiff_t(cut), box.entries.end());
        box.entries.resize(cut);
        box.measure();
        upper.measure();
        // May reallocate the vector, so box and widest must not be used after this.
        boxes.push_back(std::move(upper));
    }
    for (const Box& b : boxes)
        result << b.average();
    return result;
}
