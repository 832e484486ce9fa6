// fd-edit: the route data editor (fare data and announcements) with the panel as preview.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

#include "editor/EditorWindow.h"
#include "platform/Fonts.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("fd-edit"));
    installFontSubstitutions();
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Route data editor: fare data (.hy3) and announcements (<route>tp.csv)."));
    parser.addHelpOption();
    const QCommandLineOption settings(QStringList{QStringLiteral("s"), QStringLiteral("settings")},
                                      QStringLiteral("Preview with the settings of FILE.in4."), QStringLiteral("FILE.in4"));
    parser.addOption(settings);
    parser.addPositionalArgument(QStringLiteral("FILE.hy3"), QStringLiteral("The fare data file to open."));
    parser.process(app);
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        std::fprintf(stderr, "fd-edit: only one file, please\n");
        return 2;
    }

    EditorWindow window;
    if (parser.isSet(settings))
        window.loadPreviewSettings(parser.value(settings));
    window.show();
    if (!files.isEmpty())
        window.openFile(files.first());
    return app.exec();
}
