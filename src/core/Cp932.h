#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Code page 932 (Windows Shift_JIS), through glibc iconv "CP932".
// Every file and byte-count of this system uses it.
namespace Cp932 {

// A character code page 932 cannot hold becomes "?" (one byte per character).
QByteArray encode(const QString& text);

// A byte or byte pair that is not valid code page 932 (a lone lead byte, an
// undefined pair) becomes U+30FB "・", the code page's default character.
QString decode(const QByteArray& bytes);
QString decode(const char* data, qsizetype size);

// True when every character of text has a code page 932 form.
bool canEncode(const QString& text);

// The characters of text (whole code points, each once, in order of appearance) that code page
// 932 cannot hold; empty when canEncode(text).
QStringList unencodable(const QString& text);

} // namespace Cp932
