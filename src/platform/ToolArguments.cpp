/*
 * Answers the options and errors that command-line programs share. answerHelpOrVersion() gives an
 * exit status when it has printed something and nothing when the program should go on;
 * usageError() gives the status for a bad command line. acceptQtOptions() only makes a parser
 * accept Qt's options and doesn't apply them.
 */
#include "platform/ToolArguments.h"

#include <QCommandLineParser>

#include <cstdio>

namespace ToolArguments {

QString versionText(const QString& program)
{
    return QStringLiteral("%1 %2.%3.%4").arg(program).arg(FD_VERSION_MAJOR).arg(FD_VERSION_MINOR).arg(FD_VERSION_PATCH);
}

std::optional<int> answerHelpOrVersion(const QString& program, const QStringList& arguments, const char* help,
                                       Where where)
{
    for (const QString& arg : arguments) {
        // What follows "--" is an operand, even if it reads "--help".
        if (arg == QLatin1String("--"))
            break;
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            std::fputs(help, stdout);
            std::fflush(stdout);
            return 0;
        }
        if (arg == QLatin1String("--version")) {
            std::fprintf(stdout, "%s\n", qUtf8Printable(versionText(program)));
            std::fflush(stdout);
            return 0;
        }
        // Reached only when the first word was none of these options, so "dump --help" stops here
        // with nothing printed.
        if (where == Where::FirstWord)
            break;
    }
    return std::nullopt;
}

int usageError(const QString& program, const QString& message)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", qUtf8Printable(program),
                 qUtf8Printable(message), qUtf8Printable(program));
    std::fflush(stderr);
    return kUsageExit;
}

void acceptQtOptions(QCommandLineParser& parser)
{
    static const char* const valueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                               "qwindowgeometry", "qwindowicon", "qwindowtitle", "display",
                                               "geometry", "style", "stylesheet", "session", "name", "title"};
    static const char* const flagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    // These take a value. Declared as flags, they would leave the "xcb" of "-platform xcb" to be
    // read as a positional argument.
    for (const char* name : valueOptions) {
        QCommandLineOption o(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }
    for (const char* name : flagOptions) {
        QCommandLineOption o(QString::fromLatin1(name), QString());
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }
}

} // namespace ToolArguments
