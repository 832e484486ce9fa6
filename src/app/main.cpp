#include <QApplication>
#include <QFileInfo>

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

    Simulator::Options options;
    options.modelName = model;
    options.settingsFolder = QCoreApplication::applicationDirPath();
    Simulator simulator(std::move(options));
    // A desktop session that ends saves the settings too.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&simulator] { simulator.SaveIni(); });
    simulator.Form1_Load();
    return app.exec();
}
