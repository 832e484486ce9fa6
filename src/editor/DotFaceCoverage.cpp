/*
 * Finds the characters of a name that the bitmap faces lack by trying to convert each one to
 * EUC-JP. missing walks the text by code point and asks inDotFaces, which remembers its answers
 * for the first 65536 code points. A lookup changes both the converter and that memory, so one
 * object must not be used from two threads at once.
 */
#include "editor/DotFaceCoverage.h"

#include <QSet>
#include <iconv.h>

// iconv_open gives (iconv_t)-1 when the conversion is unavailable; inDotFaces then answers false
// for whatever it is asked.
DotFaceCoverage::DotFaceCoverage() : cd_(iconv_open("EUC-JP", "UTF-32LE")), known_(0x10000, 0) {}

DotFaceCoverage::~DotFaceCoverage()
{
    if (cd_ != reinterpret_cast<void*>(-1))
        iconv_close(static_cast<iconv_t>(cd_));
}

// True when the character has a form in EUC-JP's JIS X 0208 or half-width rows (not JIS X 0212).
bool DotFaceCoverage::inDotFaces(char32_t c)
{
    if (c < known_.size() && known_[c] != 0)
        return known_[c] == 1;
    bool found = false;
    if (cd_ != reinterpret_cast<void*>(-1)) {
        const auto cd = static_cast<iconv_t>(cd_);
        // Low byte first, as UTF-32LE wants on any machine: U+3042 becomes 42 30 00 00.
        char in[4] = {char(c & 0xFF), char((c >> 8) & 0xFF), char((c >> 16) & 0xFF), char((c >> 24) & 0xFF)};
        char out[16];
        char* inp = in;
        size_t inLeft = sizeof in;
        char* outp = out;
        size_t outLeft = sizeof out;
        // Clears any state the previous character left in the converter.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        found = iconv(cd, &inp, &inLeft, &outp, &outLeft) != size_t(-1) && inLeft == 0
             && static_cast<unsigned char>(out[0]) != 0x8F;   // the three-byte JIS X 0212 rows are not in the faces
    }
    if (c < known_.size())
        known_[c] = found ? 1 : 2;
    return found;
}

QStringList DotFaceCoverage::missing(const QString& name)
{
    QStringList found;
    QSet<char32_t> reported;
    for (qsizetype i = 0; i < name.size();) {
        char32_t c = name.at(i).unicode();
        qsizetype len = 1;
        // A surrogate pair is taken as one character of two units; an unpaired half is looked up
        // as it stands.
        if (name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name.at(i), name.at(i + 1));
            len = 2;
        }
        i += len;
        if (c == U'ー' || inDotFaces(c) || reported.contains(c))
            continue;
        reported.insert(c);
        found << QString::fromUcs4(&c, 1);
    }
    return found;
}
