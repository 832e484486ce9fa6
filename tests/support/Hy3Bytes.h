#pragma once
// Fare data files byte by byte, for fixtures: little-endian 16-bit fields and whole stop records.
#include <QByteArray>
#include <QList>
#include <QtEndian>
#include <cstdint>

inline QByteArray le16(int v)
{
    char b[2];
    qToLittleEndian<std::uint16_t>(std::uint16_t(v), b);
    return QByteArray(b, 2);
}

// One stop: the name's byte count, its bytes (code page 932), the ticket number, data columns
// 1..150 (the fares given, the rest 0).
inline QByteArray hy3Record(const QByteArray& name, int seiri, const QList<int>& fares)
{
    QByteArray r = le16(int(name.size())) + name + le16(seiri);
    for (int k = 1; k <= 150; ++k)
        r += le16(k <= fares.size() ? fares.at(k - 1) : 0);
    return r;
}
