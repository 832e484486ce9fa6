#pragma once
// The stop-name display cuts a name into two-byte pieces of its code page 932
// form. A double-byte character that starts on an odd byte is cut in two: its
// lead byte ends one piece and its trail byte starts the next, and neither piece
// reads as that character on the panel.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace NamePieces {

// The double-byte characters of a code page 932 name that the pieces split, in
// name order, each once per occurrence. A lone lead byte at the end is not a
// character and is not reported.
QStringList splitDoubleByteCharacters(const QByteArray& cp932Name);

// The same for a name in text form (encoded to code page 932 first).
QStringList splitDoubleByteCharacters(const QString& name);

} // namespace NamePieces
