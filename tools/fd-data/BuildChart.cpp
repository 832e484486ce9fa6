/*
 * Turns a fare chart in CSV form into a fare data file and reports the outcome as an exit code.
 * The arguments are checked first, then the chart is read whole, parsed into a FareChart,
 * serialised into a memory buffer and handed to SafeFile in one piece. Each stage returns on
 * failure, so the target is not touched until the chart has been parsed and encoded in full.
 * Messages go to standard error, and only the help text goes to standard output.
 */
#include "BuildChart.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include "core/Hy3File.h"
#include "core/SafeFile.h"
#include "editor/FareChart.h"

namespace {

// kProblems is for a chart whose content is rejected; kUsage covers bad arguments and also files
// that cannot be opened, read or written.
enum Exit { kOk = 0, kProblems = 1, kUsage = 2 };

const char* const kHelp =
    "Usage: fd-data build-chart CHART.csv -o FILE.hy3\n"
    "\n"
    "Writes a fare data file from a fare chart as operators publish it. CHART.csv\n"
    "(UTF-8) has one line per stop in route order: the stop name, then the fares from\n"
    "ticket 1, 2, ... up to the stop before it. The first line is the name alone:\n"
    "\n"
    "  駅前\n"
    "  市役所,170\n"
    "  中央公園,190,170\n"
    "\n"
    "Stop s issues ticket s; its data column k is the fare from ticket k, 0 for the\n"
    "tickets not yet issued. Blank lines and the empty fields a spreadsheet pads its\n"
    "rows with are skipped; a name holding a comma is quoted.\n"
    "\n"
    "Rejected, naming the line: a wrong number of fares, a fare that is not an integer\n"
    "from -32768 to 32767, a name with characters Shift_JIS cannot hold, more than 301\n"
    "stops or more than 150 tickets. Nothing is written then (exit 1).\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE.hy3   the file to write (required)\n";

void err(const QString& text)
{
    std::fprintf(stderr, "fd-data build-chart: %s\n", qUtf8Printable(text));
}

// Returns the exit code so that a caller can report and leave in one statement.
int usage(const QString& why)
{
    err(why);
    std::fputs("Run 'fd-data build-chart --help' for usage.\n", stderr);
    return kUsage;
}

} // namespace

int runBuildChart(const QStringList& args)
{
    QCommandLineParser parser;
    // With this mode "-output" is read as "--output" instead of as a cluster of one-letter
    // options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                    QStringLiteral("FILE"));
    parser.addOption(help);
    parser.addOption(output);
    // parse() takes the first element for the program name and skips it, so one is put in front;
    // without it the first real argument would be lost.
    if (!parser.parse(QStringList{QStringLiteral("fd-data")} + args))
        return usage(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(kHelp, stdout);
        return kOk;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return usage(files.isEmpty() ? QStringLiteral("a chart file is needed") : QStringLiteral("only one chart file, please"));
    const QString target = parser.value(output);
    if (target.isEmpty())
        return usage(QStringLiteral("the output file is needed (-o FILE.hy3)"));
    const QString source = files.first();
    // canonicalFilePath() is empty for a path that does not exist, so two missing files would
    // compare equal; the exists() test keeps that case from being reported as an overwrite.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath() && QFileInfo::exists(target))
        return usage(QStringLiteral("%1: the output would overwrite the chart").arg(target));

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        err(QStringLiteral("%1: cannot open: %2").arg(source, in.errorString()));
        return kUsage;
    }
    const QByteArray csv = in.readAll();
    // readAll() returns whatever it got before a failure, so the error state must be checked
    // before the bytes are parsed as a complete chart.
    if (in.error() != QFileDevice::NoError) {
        err(QStringLiteral("%1: cannot read: %2").arg(source, in.errorString()));
        return kUsage;
    }

    FareChart chart;
    QString error;
    if (!FareChart::readCsv(csv, chart, &error)) {
        err(QStringLiteral("%1: %2").arg(source, error));
        return kProblems;
    }

    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    if (!Hy3File::write(bytes, chart.records(), &error)) {
        err(QStringLiteral("%1: %2").arg(target, error));
        return kUsage;
    }
    if (SafeFile::Error failure; !SafeFile::write(target, bytes.data(), &failure)) {
        err(QStringLiteral("%1: cannot write: %2").arg(failure.path, failure.reason));
        return kUsage;
    }
    // This is only a warning: the file is already written and the exit code stays 0.
    if (chart.stopCount() == 1)
        err(QStringLiteral("%1: warning: only one stop; the simulator accepts no start section for it").arg(target));
    return kOk;
}
