#include "gtfs/Cp932SafeText.h"

#include <QList>

#include "core/Cp932.h"

namespace {

// Characters that Unicode sources write with another code point than code page 932 uses.
char16_t standIn(char32_t c)
{
    switch (c) {
    case 0x301C: return u'～';  // WAVE DASH
    case 0x2016: return u'∥';   // DOUBLE VERTICAL LINE
    case 0x2212: return u'－';  // MINUS SIGN
    case 0x2014: return u'―';   // EM DASH
    case 0x2013: return u'－';  // EN DASH
    case 0x00A2: return u'￠';
    case 0x00A3: return u'￡';
    case 0x00AC: return u'￢';
    case 0x00A0: return u' ';
    case 0x00A6: return u'￤';
    default: return 0;
    }
}

// Empty counts as not fitting, so a character that is nothing but an accent ends as 〓 and does not
// vanish.
bool fits(const QString& s)
{
    return !s.isEmpty() && Cp932::canEncode(s);
}

} // namespace

namespace Cp932SafeText {

QString nearest(const QString& text)
{
    if (Cp932::canEncode(text))
        return text;
    QString out;
    out.reserve(text.size());
    // Going by code points keeps a surrogate pair together, so it gives one 〓 and not two.
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (fits(one)) {
            out += one;
            continue;
        }
        if (const char16_t s = standIn(c)) {
            out += QChar(s);
            continue;
        }
        const QString compat = one.normalized(QString::NormalizationForm_KC);
        if (fits(compat) && compat != one) {
            out += compat;
            continue;
        }
        // Decomposed, é is e followed by a combining accent; dropping the nonspacing mark leaves
        // e.
        QString bare;
        for (const QChar d : one.normalized(QString::NormalizationForm_D)) {
            if (d.category() != QChar::Mark_NonSpacing)
                bare += d;
        }
        out += fits(bare) ? bare : QStringLiteral("〓");
    }
    return out;
}

} // namespace Cp932SafeText
