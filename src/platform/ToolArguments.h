#pragma once
// Command-line handling shared by the simulator and the tools: the options every
// program answers the same way, usage errors, and small checks of values.
#include <QString>
#include <QStringList>
#include <optional>

class QCommandLineParser;

namespace ToolArguments {

// Exit status of a usage error, as in every Unix tool.
inline constexpr int kUsageExit = 2;

// A decimal integer from min to max, else nothing.
inline std::optional<int> intInRange(const QString& s, int min, int max)
{
    bool ok = false;
    const int v = s.toInt(&ok);
    if (!ok || v < min || v > max)
        return std::nullopt;
    return v;
}

// "fd-data 4.0.12"
QString versionText(const QString& program);

enum class Where {
    Anywhere,    // any argument before "--"
    FirstWord,   // a tool with commands: only in the command's place ("fd-data dump --help" is the command's)
};

// -h/--help prints help on standard output, --version the version; both give
// exit status 0. Nothing else is looked at, so neither needs a display, a file
// or a valid rest of the line. Nothing (and nothing printed) when neither is there.
// arguments: without the program's own name.
std::optional<int> answerHelpOrVersion(const QString& program, const QStringList& arguments, const char* help,
                                       Where where = Where::Anywhere);

// "PROGRAM: MESSAGE" and "Try 'PROGRAM --help' for more information." on
// standard error; returns kUsageExit.
int usageError(const QString& program, const QString& message);

// QApplication's own options (-platform, -display, -style, …), accepted by a parser
// that reads the line before QApplication exists and hidden from its help.
void acceptQtOptions(QCommandLineParser& parser);

} // namespace ToolArguments
