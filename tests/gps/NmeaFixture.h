#pragma once
// NMEA sentences for the position tests.
#include <QByteArray>

// "$BODY*HH\r\n" with the body's checksum.
inline QByteArray sentence(const QByteArray& body)
{
    unsigned char x = 0;
    for (char c : body)
        x ^= static_cast<unsigned char>(c);
    return '$' + body + '*' + QByteArray::number(x, 16).toUpper().rightJustified(2, '0') + "\r\n";
}
