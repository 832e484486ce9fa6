/*
 * Registers substitutes for three Japanese typeface names, skipping those that are installed.
 * QFontDatabase needs the QGuiApplication to exist, so this has to run after it is made.
 */
#include "platform/Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

void installFontSubstitutions()
{
    struct Map {
        const char16_t* name;
        // In order of preference: Qt tries them one after another.
        QStringList faces;
    };
    const Map maps[] = {
        {u"ＭＳ Ｐゴシック", {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")}},
        {u"ＭＳ ゴシック", {QStringLiteral("IPAGothic"), QStringLiteral("IPAPGothic")}},
        {u"ＭＳ 明朝", {QStringLiteral("IPAMincho"), QStringLiteral("IPAPMincho")}},
    };
    const QStringList families = QFontDatabase::families();
    for (const Map& m : maps) {
        const QString name = QString::fromUtf16(m.name);
        if (families.contains(name))
            continue;   // the real face is installed
        QFont::insertSubstitutions(name, m.faces);
    }
}
