/*
 * Draws the fare chart of one fare data file as a PDF or PNG page. The options settle the format,
 * paper, date and route text before the source is opened, so a mistyped option costs no file
 * access. The records then go to a FareChartSheet, which renders the page to bytes in memory, and
 * SafeFile writes those bytes to the target. A file cut short is still drawn, with a warning,
 * while one with no stops ends the run without output.
 */
#include "ChartPdf.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#include "core/Hy3File.h"
#include "core/SafeFile.h"
#include "editor/FareChartSheet.h"

namespace {

// kProblems is returned in one case here, a readable file with no stops; unreadable data and write
// failures share kUsage with bad arguments.
enum Exit { kOk = 0, kProblems = 1, kUsage = 2 };

const char* const kChartHelp =
    "Usage: fd-data chart-pdf FILE.hy3 -o CHART.pdf [--paper A4|A3] [--route TEXT] [--date YYYY-MM-DD]\n"
    "\n"
    "Writes the fare chart of a route as bus companies post it in their buses: the stops\n"
    "down the side, the ticket numbers across, the fare from each ticket to each stop in\n"
    "the triangle between (\"−\" for -1, no ticket), with the route number and the date.\n"
    "One page; landscape when the chart is wider than tall. The stop names are text in\n"
    "the PDF. An output ending in .png writes the same page as a picture.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE    CHART.pdf or CHART.png (required)\n"
    "  --paper A4|A3        the page size (default A4)\n"
    "  --route TEXT         the route number shown (default: the file's name, as 12 for 12.hy3)\n"
    "  --date YYYY-MM-DD    the date shown (default: today)\n";

void err(const QString& text)
{
    std::fprintf(stderr, "fd-data chart-pdf: %s\n", qUtf8Printable(text));
}

int usage(const QString& why)
{
    err(why);
    std::fputs("Run 'fd-data chart-pdf --help' for usage.\n", stderr);
    return kUsage;
}

} // namespace

int runChartPdf(const QStringList& args)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")}, QString(), QStringLiteral("FILE"));
    // The default given here is what value() returns when --paper is absent, so the same
    // parsePaper() call handles both the default and a typed size.
    const QCommandLineOption paperOption(QStringLiteral("paper"), QString(), QStringLiteral("A4|A3"), QStringLiteral("A4"));
    const QCommandLineOption routeOption(QStringLiteral("route"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption dateOption(QStringLiteral("date"), QString(), QStringLiteral("YYYY-MM-DD"));
    parser.addOptions({help, output, paperOption, routeOption, dateOption});
    if (!parser.parse(QStringList{QStringLiteral("fd-data")} + args))
        return usage(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(kChartHelp, stdout);
        return kOk;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1)
        return usage(files.isEmpty() ? QStringLiteral("a fare data file is needed") : QStringLiteral("only one file, please"));
    const QString target = parser.value(output);
    if (target.isEmpty())
        return usage(QStringLiteral("the output file is needed (-o CHART.pdf)"));
    bool asPdf = true;
    QString error;
    // The format follows from the target's name and is left in asPdf, which later picks the
    // renderer; a name that gives no format is refused with the reason in error.
    if (!FareChartSheet::formatFor(target, asPdf, &error))
        return usage(error);
    FareChartSheet::Paper paper = FareChartSheet::Paper::A4;
    if (!FareChartSheet::parsePaper(parser.value(paperOption), paper))
        return usage(QStringLiteral("--paper takes A4 or A3, not '%1'").arg(parser.value(paperOption)));
    QDate date = QDate::currentDate();
    if (parser.isSet(dateOption)) {
        // fromString() gives an invalid date for malformed text and for days that do not exist,
        // such as 2023-02-30, so both end in the usage message.
        date = QDate::fromString(parser.value(dateOption), Qt::ISODate);
        if (!date.isValid())
            return usage(QStringLiteral("--date takes YYYY-MM-DD, not '%1'").arg(parser.value(dateOption)));
    }

    const QString source = files.first();
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        err(QStringLiteral("%1: cannot open: %2").arg(source, in.errorString()));
        return kUsage;
    }
    Hy3Contents contents;
    // The row limit passed is that of the fare table. error is shared with formatFor() above,
    // which is fine because each failure returns at once.
    if (!Hy3File::read(in, contents, FareTable::kRows, &error)) {
        err(QStringLiteral("%1: cannot read: %2").arg(source, error));
        return kUsage;
    }
    // This is tested before the truncation warning, so a file cut off before its first stop counts
    // as a failure and not as a chart with gaps.
    if (contents.records.empty()) {
        err(QStringLiteral("%1: the file holds no stops").arg(source));
        return kProblems;
    }
    if (contents.truncated)
        err(QStringLiteral("%1: warning: the file is cut short; the missing stops are drawn empty").arg(source));

    // completeBaseName() drops only the last suffix: 12.hy3 gives "12" and 12.old.hy3 gives
    // "12.old". isSet() is asked instead of testing for empty text, so an explicitly empty --route
    // is passed on as it is.
    const QString route = parser.isSet(routeOption) ? parser.value(routeOption) : QFileInfo(source).completeBaseName();
    const FareChartSheet sheet(contents.records, route, date);
    // The page is rendered completely before the target is opened for writing.
    const QByteArray bytes = asPdf ? sheet.pdf(paper) : sheet.png(paper);
    SafeFile::Error failure;
    if (!SafeFile::write(target, bytes, &failure)) {
        err(QStringLiteral("cannot write %1").arg(failure.text()));
        return kUsage;
    }
    return kOk;
}
