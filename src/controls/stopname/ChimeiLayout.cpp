/*
 * Turns a stop name's length into the geometry of its cells, and cuts its code page 932 bytes into
 * the pieces that fill them. Layout and cutting are separate calculations that keep nothing
 * between calls. They meet in the byte count: two bytes make one cell and one piece.
 */
#include "controls/stopname/ChimeiLayout.h"

#include <QHash>

#include "core/Cp932.h"

ChimeiLayout ChimeiLayout::forCells(int cells, std::int16_t mode)
{
    ChimeiLayout l;
    switch (cells) {
    case 0: l.first = 0; l.pitch = 0; break;
    case 1: l.first = 80; l.pitch = 0; break;
    case 2:
        // Mode 2 draws a pair closer together: tops at 48 and 112 instead of 32 and 128.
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
            // Seven cells give a strip of 224 pixels.
            l.stripHeight = kCellPitchScroll * cells;
            l.scrolls = true;
        }
        break;
    }
    return l;
}

int ChimeiLayout::cellCount(const QString& text)
{
    // The division drops an odd last byte: 5 bytes are 2 cells here but 3 pieces in piecesOf().
    return int(Cp932::encode(text).size() / 2);
}

QStringList ChimeiLayout::pieces(const QString& text)
{
    return piecesOf(Cp932::encode(text));
}

QStringList ChimeiLayout::piecesOf(const QByteArray& cp932)
{
    // Encoding the whole name per piece made a long name cost quadratic time.
    QStringList out;
    out.reserve((cp932.size() + 1) / 2);
    QHash<int, QString> decoded;
    for (qsizetype at = 0; at < cp932.size(); at += 2) {
        const auto b0 = static_cast<unsigned char>(cp932[at]);
        const bool pair = at + 1 < cp932.size();
        const auto b1 = pair ? static_cast<unsigned char>(cp932[at + 1]) : 0;
        // Plain ASCII needs no converter.
        if (b0 < 0x80 && (!pair || b1 < 0x80)) {
            out.append(QString::fromLatin1(cp932.constData() + at, pair ? 2 : 1));
            continue;
        }
        // A long name repeats its characters: each distinct pair goes through the converter once.
        const int key = pair ? (b0 << 8 | b1) : (1 << 16 | b0);
        auto known = decoded.constFind(key);
        if (known == decoded.constEnd())
            known = decoded.insert(key, Cp932::decode(cp932.constData() + at, pair ? 2 : 1));
        out.append(*known);
    }
    return out;
}
