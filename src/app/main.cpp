#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/Simulator.h"
#include "platform/Fonts.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The executable's base name is the model number.
    const QString model = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    QApplication::setApplicationName(model);
    QApplication::setQuitOnLastWindowClosed(false);
    installFontSubstitutions();
    // Qt's own dialogs (colours, files) in Japanese, like every other text.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    Simulator::Options options;
    options.modelName = model;
    options.settingsFolder = QCoreApplication::applicationDirPath();
    Simulator simulator(std::move(options));
    // A desktop session that ends saves the settings too.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&simulator] { simulator.SaveIni(); });
    simulator.Form1_Load();
    return app.exec();
}
