#include "core/NamePieces.h"

#include "core/Cp932.h"

namespace {

bool isCp932Lead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

} // namespace

namespace NamePieces {

QStringList splitDoubleByteCharacters(const QByteArray& cp932Name)
{
    QStringList split;
    const qsizetype n = cp932Name.size();
    qsizetype i = 0;
    while (i < n) {
        if (isCp932Lead(static_cast<unsigned char>(cp932Name[i])) && i + 1 < n) {
            // Pieces start on even bytes; a character starting on an odd one straddles two.
            if (i % 2 == 1)
                split.append(Cp932::decode(cp932Name.mid(i, 2)));
            i += 2;
        } else {
            ++i;
        }
    }
    return split;
}

QStringList splitDoubleByteCharacters(const QString& name)
{
    return splitDoubleByteCharacters(Cp932::encode(name));
}

} // namespace NamePieces
