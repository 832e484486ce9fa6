/*
 * Switches LC_CTYPE to a UTF-8 locale unless it already is one, trying the current language's
 * UTF-8 form first and then two spellings of the C one.
 */
#include "platform/Utf8Locale.h"

#include <QByteArray>
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <strings.h>

namespace {

bool utf8()
{
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

} // namespace

void Utf8Locale::ensure()
{
    if (utf8())
        return;
    // Held as a copy, because later setlocale() calls may overwrite the string returned here.
    QByteArray name = std::setlocale(LC_CTYPE, nullptr);
    // ja_JP.eucJP@variant -> ja_JP.UTF-8
    if (const qsizetype at = name.indexOf('@'); at >= 0)
        name.truncate(at);
    if (const qsizetype dot = name.indexOf('.'); dot >= 0)
        name.truncate(dot);
    for (const QByteArray& candidate : {name + ".UTF-8", QByteArray("C.UTF-8"), QByteArray("C.utf8")})
        if (std::setlocale(LC_CTYPE, candidate.constData()) && utf8())
            return;
}
