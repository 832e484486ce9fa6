#include "controls/stopname/ChimeiLayout.h"

#include "platform/QeltRes.h"

ChimeiLayout ChimeiLayout::forCells(int cells, std::int16_t mode)
{
    ChimeiLayout l;
    switch (cells) {
    case 0: l.first = 0; l.pitch = 0; break;
    case 1: l.first = 80; l.pitch = 0; break;
    case 2:
        if (mode == 2) {
            l.first = 48;
            l.pitch = 64;
        } else {
            l.first = 32;
            l.pitch = 96;
        }
        break;
    case 3: l.first = 16; l.pitch = 64; break;
    case 4: l.first = 8; l.pitch = 48; break;
    case 5: l.first = 4; l.pitch = 38; break;
    case 6: l.first = 0; l.pitch = 32; break;
    default:
        l.first = 0;
        l.pitch = kCellPitchScroll;
        if (cells > kMaxStillCells) {
            l.stripHeight = kCellPitchScroll * cells;
            l.scrolls = true;
        }
        break;
    }
    return l;
}

int ChimeiLayout::cellCount(const QString& text)
{
    return LenB_ASCII(text) / 2;
}

QStringList ChimeiLayout::pieces(const QString& text)
{
    QStringList out;
    const std::int32_t bytes = LenB_ASCII(text);
    for (std::int32_t start = 1; start <= bytes; start += 2)
        out.append(MidB_ASCII(text, start, 2));
    return out;
}
