// fd-edit: the route data editor (fare data and announcements) with the panel as preview.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>


#include "editor/EditorWindow.h"
#include "gtfs/GtfsJapanese.h"
#include "platform/Fonts.h"
#include "platform/TerminationSignals.h"
#include "platform/ToolArguments.h"
#include "platform/Utf8Locale.h"

// The command line is judged in full before any window exists, so a wrong option or a second file
// ends the program with the code from ToolArguments. After that come the application object, the
// translations, the window and its options, and last the file itself; from there the exit status
// is that of the event loop.
int main(int argc, char** argv)
{
    // Read before QApplication: --help, --version and a wrong option need no display.
    QStringList args;
    // These are the raw arguments: QApplication has not yet taken out Qt's own options, so the
    // parser has to be told of them too (acceptQtOptions below).
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Route data editor: fare data (.hy3) and announcements (<route>tp.csv)."));
    // A single dash before a word counts as a long option: "-settings x.in4" is read as
    // "--settings x.in4", not as a cluster of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Show the version and exit."));
    const QCommandLineOption settings(QStringList{QStringLiteral("s"), QStringLiteral("settings")},
                                      QStringLiteral("Preview with the settings of FILE.in4."), QStringLiteral("FILE.in4"));
    const QCommandLineOption announcements(
        QStringList{QStringLiteral("a"), QStringLiteral("announcements")},
        QStringLiteral("Read and write the announcements <route>tp.csv in DIR instead of beside the fare file."),
        QStringLiteral("DIR"));
    parser.addOptions({help, version, settings, announcements});
    ToolArguments::acceptQtOptions(parser);
    parser.addPositionalArgument(QStringLiteral("FILE.hy3"), QStringLiteral("The fare data file to open."));
    const QString helpText = parser.helpText().replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                                                       QStringLiteral("Usage: fd-edit"));
    // The test is for a code being present, not for its value, so an exit status of 0 ends the
    // program here as well.
    if (const auto code = ToolArguments::answerHelpOrVersion(QStringLiteral("fd-edit"), args.mid(1),
                                                             qUtf8Printable(helpText)))
        return *code;
    // parse() only reports a failure, where process() would print and exit by itself and expects
    // an application object to exist.
    if (!parser.parse(args))
        return ToolArguments::usageError(QStringLiteral("fd-edit"), parser.errorText());
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return ToolArguments::usageError(QStringLiteral("fd-edit"), QStringLiteral("only one file, please"));

    QApplication app(argc, argv);
    Utf8Locale::ensure();
    QApplication::setApplicationName(QStringLiteral("fd-edit"));
    installFontSubstitutions();
    QTranslator qtTranslator;
    // Japanese is asked for by name, whatever the system's language. If no such file is found,
    // nothing is installed and Qt's own texts stay in English.
    if (qtTranslator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    // The GTFS-JP import's messages, which fd-data prints in English.
    GtfsJapanese gtfsJapanese;
    // Qt asks the translator installed last first, then the earlier ones. It keeps only pointers,
    // so both translators are locals of main and live until the event loop has ended.
    QApplication::installTranslator(&gtfsJapanese);

    EditorWindow window;
    // Both options are applied before openFile() below, so the folder and the preview settings are
    // in place when the fare file is opened.
    if (parser.isSet(announcements))
        window.setTapeFolder(parser.value(announcements));
    if (parser.isSet(settings))
        window.loadPreviewSettings(parser.value(settings));
    // A termination signal (logout, kill, Ctrl+C) keeps what was typed in a recovery copy.
    TerminationSignals terminate({SIGTERM, SIGHUP, SIGINT});
    // The window is declared before the signal object and so is destroyed after it: a signal can't
    // reach a window that is gone.
    QObject::connect(&terminate, &TerminationSignals::received, &window, &EditorWindow::terminate);
    window.show();
    if (!files.isEmpty())
        window.openFile(files.first());
    return app.exec();
}
