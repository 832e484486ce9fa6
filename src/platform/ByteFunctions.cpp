/*
 * Measures and cuts text by its CP932 bytes, where a kanji takes two, with positions in MidB_ASCII
 * counted from 1.
 */
#include "platform/QeltRes.h"

#include "core/Cp932.h"

std::int32_t LenB_ASCII(const QString& text)
{
    return static_cast<std::int32_t>(Cp932::encode(text).size());
}

QString MidB_ASCII(const QString& text, std::int32_t start, std::int32_t length)
{
    const QByteArray bytes = Cp932::encode(text);
    if (start < 1 || length <= 0 || start > bytes.size())
        return QString();
    return Cp932::decode(bytes.mid(start - 1, length));
}
