/*
 * Parses what follows a command word into a CommandArgs and prints any usage error itself, under
 * that command's name. The caller looks at ok first, then at help, and only then uses file and
 * output.
 */
#include "CommandArgs.h"

#include <QCommandLineParser>

#include <cstdio>

namespace {

void err(const QString& text)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

} // namespace

// withOutput decides whether -o exists at all: when it is false the option is not registered, and
// giving it is a parse error.
CommandArgs CommandArgs::parse(const QString& command, const QStringList& rest, bool withOutput)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                    QStringLiteral("FILE"));
    parser.addOption(help);
    if (withOutput)
        parser.addOption(output);
    CommandArgs a;
    // Reports the error and returns the result as it stands; every use comes before ok is set, so
    // a usage error always yields ok == false.
    const auto usage = [&](const QString& text) {
        err(QStringLiteral("fd-data %1: %2").arg(command, text));
        err(QStringLiteral("Run 'fd-data %1 --help' for usage.").arg(command));
        return a;
    };
    if (!parser.parse(QStringList{QStringLiteral("fd-data")} + rest))
        return usage(parser.errorText());
    if (parser.isSet(help)) {
        // Help counts as success but leaves file and output empty, since the positional arguments
        // have not been looked at.
        a.ok = a.help = true;
        return a;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return usage(files.isEmpty() ? QStringLiteral("a file is needed") : QStringLiteral("only one file, please"));
    if (withOutput && parser.value(output).isEmpty())
        return usage(QStringLiteral("the output file is needed (-o FILE)"));
    a.ok = true;
    a.file = files.first();
    if (withOutput)
        a.output = parser.value(output);
    return a;
}

