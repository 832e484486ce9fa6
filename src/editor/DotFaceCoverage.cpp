#include "editor/DotFaceCoverage.h"

#include <iconv.h>

namespace {

// True when the character has a form in EUC-JP's JIS X 0208 or half-width rows (not JIS X 0212).
bool inDotFaces(iconv_t cd, const QString& ch)
{
    QByteArray in = ch.toUtf8();
    char out[16];
    char* inp = in.data();
    size_t inLeft = size_t(in.size());
    char* outp = out;
    size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == size_t(-1) || inLeft != 0)
        return false;
    const auto first = static_cast<unsigned char>(out[0]);
    return first != 0x8F;   // the three-byte JIS X 0212 rows are not in the 16-dot faces
}

} // namespace

namespace DotFaceCoverage {

QStringList missing(const QString& name)
{
    QStringList found;
    const iconv_t cd = iconv_open("EUC-JP", "UTF-8");
    if (cd == iconv_t(-1))
        return found;
    for (qsizetype i = 0; i < name.size();) {
        const qsizetype len = (name.at(i).isHighSurrogate() && i + 1 < name.size()) ? 2 : 1;
        const QString ch = name.mid(i, len);
        i += len;
        if (ch == u"ー" || found.contains(ch))
            continue;
        if (!inDotFaces(cd, ch))
            found << ch;
    }
    iconv_close(cd);
    return found;
}

} // namespace DotFaceCoverage
