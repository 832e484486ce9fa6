// fd-data: fare data files (.hy3) to and from CSV, a checker for them, a
// reader of settings files (.in4) and announcement files (<route>tp.csv).
#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstring>
#include <memory>
#include <QFile>
#include <QStringList>

#include <cstdio>

#include "core/FareTable.h"
#include "core/Hy3Check.h"
#include "core/Hy3File.h"
#include "core/SafeFile.h"
#include "gps/StopPositions.h"
#include "platform/ToolArguments.h"
#include "settings/IniFile.h"
#include "settings/IniSnapshot.h"

#include "BuildChart.h"
#include "ChartPdf.h"
#include "ImportGtfs.h"
#include "NameSplitCheck.h"
#include "SettingsBuild.h"
#include "SettingsDump.h"
#include "TapeCommands.h"

namespace {

// kProblems is for data that was read but is at fault, kUsage for a wrong command line and for
// input or output that failed. Scripts can tell the two apart, so a new command should keep to the
// same split.
enum Exit { kOk = 0, kProblems = 1, kUsage = 2 };

// The codec accepts any count a file can hold; the tool reads them all to show what is there.
constexpr int kAllRecords = 32767;

// Messages go to standard error so that a listing sent from standard output to a file or a pipe
// holds nothing but data.
void err(const QString& text)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

void out(const QString& text)
{
    std::fprintf(stdout, "%s\n", qUtf8Printable(text));
}

// Goes to standard output when help is asked for and to standard error when no command is given.
// The commands listed here are matched by the comparisons in main, so a new one needs an entry in
// both places.
const char* const kMainHelp =
    "Usage: fd-data COMMAND [options] FILE\n"
    "\n"
    "Fare data files (<route>.hy3), announcement files (<route>tp.csv) and settings\n"
    "files (<model>.in4) of the fare display simulator.\n"
    "\n"
    "Commands:\n"
    "  dump FILE.hy3               print the route as CSV (UTF-8) on standard output\n"
    "  build FILE.csv -o FILE.hy3  write a fare data file from such a CSV\n"
    "  build-chart CHART.csv -o FILE.hy3\n"
    "                              write a fare data file from a triangular fare chart\n"
    "  chart-pdf FILE.hy3 -o CHART.pdf\n"
    "                              the route's fare chart to post in a bus (PDF or PNG)\n"
    "  check FILE.hy3              report what keeps a file from working in the simulator\n"
    "  dump-settings FILE.in4      print every field of a settings file by its control name\n"
    "  build-settings FILE.txt -o FILE.in4\n"
    "                              write a settings file from such a listing\n"
    "  dump-tape FILEtp.csv        print an announcement file as UTF-8 text (LF)\n"
    "  build-tape FILE.csv -o FILEtp.csv\n"
    "                              write an announcement file (Shift_JIS, CR LF) from such text\n"
    "  check-tape FILEtp.csv       say whether the simulator loads an announcement file\n"
    "  import-gtfs FEED ...        a route of a GTFS-JP feed as fare data and announcements\n"
    "\n"
    "Run 'fd-data COMMAND --help' for the options of a command.\n"
    "Exit status: 0 ok, 1 problems found, 2 usage or I/O error.\n";

// The header row and the 152 fields of a row are the name, the ticket number and 150 data columns,
// the form that the build command takes back.
const char* const kDumpHelp =
    "Usage: fd-data dump FILE.hy3\n"
    "\n"
    "Prints the stops of FILE.hy3 as CSV (UTF-8, RFC 4180 quoting): a header row\n"
    "name,ticket,d1,...,d150, then one row per stop: the stop name, its numbered-ticket\n"
    "number and the 150 data columns (column k is the fare under ticket number k).\n"
    "'fd-data build' turns the CSV back into the same bytes.\n"
    "\n"
    "Problems (a file cut short, a negative count, names that do not convert cleanly)\n"
    "are reported on standard error and give exit status 1; the CSV is printed anyway.\n";

// The stop limit is written out here, while runBuild passes FareTable::kRows to the CSV reader;
// the two have to be changed together.
const char* const kBuildHelp =
    "Usage: fd-data build FILE.csv -o FILE.hy3\n"
    "\n"
    "Writes a fare data file from a CSV in the form 'fd-data dump' prints (UTF-8).\n"
    "The header row (first fields 'name,ticket') may be left out. A row shorter than\n"
    "152 fields leaves the missing columns 0; an empty field is 0.\n"
    "\n"
    "Rejected, with the line number: text that is not UTF-8, names with characters\n"
    "Shift_JIS cannot hold, values that are not integers from -32768 to 32767, rows\n"
    "longer than 152 fields, more than 301 stops. Nothing is written then (exit 1).\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE.hy3   the file to write (required)\n";

// The exit status stated here covers warnings too: runCheck puts problems and warnings in one list
// and tests whether that list is empty.
const char* const kCheckHelp =
    "Usage: fd-data check FILE.hy3\n"
    "\n"
    "Checks a fare data file the way the simulator will use it: the stop count (0 or\n"
    "negative gives no data, more than 301 is rejected, a single stop leaves no start\n"
    "section), a file that ends early, names that do not decode cleanly from\n"
    "Shift_JIS, and names the panel shows garbled because an odd number of half-width\n"
    "characters puts a full-width one across two of its two-byte pieces (warning).\n"
    "The stops' positions beside it (<route>pos.csv), when present, are checked\n"
    "too: unreadable lines, stops without a position or out of range, and two\n"
    "consecutive stops more than 50 km apart.\n"
    "Each problem is one line on standard error; the usable start sections\n"
    "(1 to N-1) are printed on standard output. Exit status 1 when a problem or a\n"
    "warning is found.\n";

// The mark '(not in the file)' quoted here is put into the notes by runDumpSettings, so its
// wording has to agree with the text there.
const char* const kDumpSettingsHelp =
    "Usage: fd-data dump-settings FILE.in4\n"
    "\n"
    "Prints every field of a settings file (<model>.in4, written by the simulator\n"
    "when it quits) in file order, one line each: the control that holds the\n"
    "setting, '=', the value as stored, and what it is after '#'. Forms:\n"
    "  frmOption.Text2(0) = \"/home/me/fares\"   texts in double quotes, a quote\n"
    "                                            doubled, control characters {U+XXXX}\n"
    "  frmOption.Command5(0) = 0x00FFFFFF      colours, 0x00BBGGRR (red low)\n"
    "  frmOption.Option3(0) = -1               option buttons -1 selected, 0 not\n"
    "  frmOption.Check1 = 1                    check boxes 1 checked, 0 not\n"
    "  frmCtl.Left = 7245                      window places in twips\n"
    "Also the console's state (frmCtl.*), the panel's place (Form1.Left/Top), the\n"
    "17 custom colours and the formats of the six fare digits (Form1.Degit(n).*).\n"
    "\n"
    "A file shorter than the layout, or a text whose byte count runs past the end,\n"
    "is reported on standard error (exit status 1); the fields it does not hold are\n"
    "marked '(not in the file)' and show their defaults, which the simulator keeps\n"
    "(the console's place and the fixed date: their start-up values).\n"
    "Bytes after the last field are noted. Exit status 2: usage or I/O error.\n";

// Callers look at ok first, then at help, and only then at files. With ok set and help not set,
// files holds exactly one name, and output is not empty if the command takes one. With help set,
// files may be empty, so files.first() must wait until after that test.
struct Parsed {
    bool ok = false;
    bool help = false;
    QStringList files;
    QString output;
};

// Parses the arguments after the command; a usage error is reported here.
Parsed parseArgs(const QString& command, const QStringList& rest, bool withOutput)
{
    QCommandLineParser parser;
    // Makes -output mean the same as --output; by default Qt would take it as a run of one-letter
    // options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                    QString(), QStringLiteral("FILE"));
    parser.addOption(help);
    if (withOutput)
        parser.addOption(output);

    Parsed p;
    // QCommandLineParser skips the first entry as the program name, so one is put in front.
    // Without it the file name would be lost. parse() is used because process() would end the
    // program itself on an error, with its own exit status.
    if (!parser.parse(QStringList{QStringLiteral("fd-data")} + rest)) {
        err(QStringLiteral("fd-data %1: %2").arg(command, parser.errorText()));
        err(QStringLiteral("Run 'fd-data %1 --help' for usage.").arg(command));
        return p;
    }
    p.help = parser.isSet(help);
    p.files = parser.positionalArguments();
    if (withOutput)
        p.output = parser.value(output);
    // Comes before the count of files, so that asking for help works without naming a file.
    if (p.help) {
        p.ok = true;
        return p;
    }
    if (p.files.size() != 1) {
        err(QStringLiteral("fd-data %1: %2").arg(command, p.files.isEmpty() ? QStringLiteral("a file is needed")
                                                                             : QStringLiteral("only one file, please")));
        err(QStringLiteral("Run 'fd-data %1 --help' for usage.").arg(command));
        return p;
    }
    if (withOutput && p.output.isEmpty()) {
        err(QStringLiteral("fd-data %1: the output file is needed (-o FILE.hy3)").arg(command));
        return p;
    }
    p.ok = true;
    return p;
}

// Opens and reads a fare data file; false after reporting an I/O error.
bool readHy3(const QString& path, Hy3Contents& contents, qint64* trailingBytes = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err(QStringLiteral("%1: cannot open: %2").arg(path, file.errorString()));
        return false;
    }
    QString error;
    // A file cut short can still be read with success here; it is then marked by
    // contents.truncated, which the callers report as a problem of the data and not as an I/O
    // error.
    if (!Hy3File::read(file, contents, kAllRecords, &error)) {
        err(QStringLiteral("%1: %2").arg(path, error));
        return false;
    }
    // The reader leaves the file position behind what it consumed, so the rest is the size minus
    // the position: 1000 bytes with the position at 960 leave 40. A truncated file has nothing
    // after its stops, so it counts as 0.
    if (trailingBytes)
        *trailingBytes = contents.truncated ? 0 : file.size() - file.pos();
    return true;
}

int runDump(const QStringList& rest)
{
    const Parsed p = parseArgs(QStringLiteral("dump"), rest, false);
    if (!p.ok)
        return kUsage;
    if (p.help) {
        std::fputs(kDumpHelp, stdout);
        return kOk;
    }
    const QString path = p.files.first();
    Hy3Contents contents;
    // Has to be set before the read, since the loop over the names below compares the bytes as
    // they stood in the file.
    contents.keepRawNames = true;
    if (!readHy3(path, contents))
        return kUsage;

    int problems = 0;
    if (contents.count < 0) {
        err(QStringLiteral("%1: the stop count is negative (%2): the file holds no stops").arg(path).arg(contents.count));
        ++problems;
    }
    if (contents.truncated) {
        err(QStringLiteral("%1: %2").arg(path, Hy3Check::truncationText(contents)));
        ++problems;
    }
    // Runs over the complete records, so a stop cut off by the end of the file is not tested for
    // its name as well; the truncation message above covers it. Stops are numbered from 1 in
    // messages, hence i + 1.
    for (int i = 0; i < contents.completeRecords; ++i) {
        const QByteArray& raw = contents.rawNames[std::size_t(i)];
        if (!Hy3File::nameRoundTrips(raw)) {
            err(QStringLiteral("%1: %2; building the CSV again writes other bytes")
                    .arg(path, Hy3Check::uncleanNameText(i + 1, raw, contents.records[std::size_t(i)].Chimei)));
            ++problems;
        }
    }

    // Written even when problems were counted, so the user gets whatever could be read; the exit
    // status tells that it is not a full copy.
    const QByteArray csv = Hy3Csv::write(contents.records);
    // fwrite may only fill the buffer of stdout, so an error such as a full disk can first show in
    // fflush. Both are tested, or a cut listing could end with status 0.
    if (std::fwrite(csv.constData(), 1, std::size_t(csv.size()), stdout) != std::size_t(csv.size())
        || std::fflush(stdout) != 0) {
        err(QStringLiteral("%1: cannot write to standard output").arg(path));
        return kUsage;
    }
    return problems ? kProblems : kOk;
}

int runBuild(const QStringList& rest)
{
    const Parsed p = parseArgs(QStringLiteral("build"), rest, true);
    if (!p.ok)
        return kUsage;
    if (p.help) {
        std::fputs(kBuildHelp, stdout);
        return kOk;
    }
    const QString source = p.files.first();
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        err(QStringLiteral("%1: cannot open: %2").arg(source, in.errorString()));
        return kUsage;
    }
    const QByteArray csv = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        err(QStringLiteral("%1: cannot read: %2").arg(source, in.errorString()));
        return kUsage;
    }

    std::vector<StopRecord> records;
    QString error;
    // A CSV that is rejected is a fault in the data, so this returns kProblems, unlike the I/O
    // errors around it. The output file has not been touched at this point.
    if (!Hy3Csv::read(csv, records, FareTable::kRows, &error)) {
        err(QStringLiteral("%1: %2").arg(source, error));
        return kProblems;
    }

    // The whole file is built in memory first, so an error while encoding cannot leave half a file
    // on disk.
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    if (!Hy3File::write(bytes, records, &error)) {
        err(QStringLiteral("%1: %2").arg(p.output, error));
        return kUsage;
    }
    // A failed write leaves the old file as it was.
    if (SafeFile::Error failure; !SafeFile::write(p.output, bytes.data(), &failure)) {
        err(QStringLiteral("%1: cannot write: %2").arg(failure.path, failure.reason));
        return kUsage;
    }
    // No stops is allowed and the file has been written by now, so this is a warning and the
    // status stays 0.
    if (records.empty())
        err(QStringLiteral("%1: warning: no stops; the simulator reports no data for this route").arg(p.output));
    return kOk;
}

// The problems of the route's "<route>pos.csv", each with the file's name.
QStringList checkPositions(const QString& fareFile, const Hy3Contents& contents)
{
    const QString path = StopPositions::pathFor(fareFile);
    QFile file(path);
    // The positions file is optional, so a missing one gives an empty list and no problem.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("%1: cannot open: %2").arg(path, file.errorString())};
    // Checked before readAll so that a huge file is not loaded into memory. The limit is 1048576
    // bytes; a file of exactly that size is still read.
    if (file.size() > (qint64(1) << 20))
        return {QStringLiteral("%1: larger than 1 MB, not a positions file").arg(path)};
    QStringList names;
    for (const StopRecord& r : contents.records)
        names << r.Chimei;
    StopPositions positions;
    QString error;
    QStringList problems;
    // A failed read gives a single message. A successful one can still have found problems in the
    // positions, which are collected below.
    if (!positions.read(file.readAll(), int(contents.records.size()), &error, names))
        return {QStringLiteral("%1: %2").arg(path, error)};
    for (const QString& p : positions.problems())
        problems << QStringLiteral("%1: %2").arg(path, p);
    return problems;
}

int runCheck(const QStringList& rest)
{
    const Parsed p = parseArgs(QStringLiteral("check"), rest, false);
    if (!p.ok)
        return kUsage;
    if (p.help) {
        std::fputs(kCheckHelp, stdout);
        return kOk;
    }
    const QString path = p.files.first();
    Hy3Contents contents;
    contents.keepRawNames = true;
    qint64 trailing = 0;
    if (!readHy3(path, contents, &trailing))
        return kUsage;

    // Problems of the fare data and warnings about split names share one list, so either kind
    // leads to exit status 1.
    QStringList problems = Hy3Check::problems(contents);
    const int n = contents.count;
    problems << NameSplitCheck::warnings(contents);

    for (const QString& problem : problems)
        err(QStringLiteral("%1: %2").arg(path, problem));
    // The stops' positions beside it, when there are any.
    const QStringList positionProblems = checkPositions(path, contents);
    for (const QString& problem : positionProblems)
        err(problem);
    // Joined after both loops have printed: these messages already carry their own file name and
    // must not be printed again with the fare file's, but they do count for the exit status.
    problems << positionProblems;
    // A section starts at a stop that has another after it, so 5 stops give sections 1 to 4, and
    // fewer than 2 stops give none. The line is printed even when problems were found.
    if (n >= 2 && n <= FareTable::kRows)
        out(QStringLiteral("%1: %2 stops; start sections 1 to %3 can be entered").arg(path).arg(n).arg(n - 1));
    // A note only: trailing bytes are not added to problems, so such a file can still be reported
    // as ok.
    if (trailing > 0)
        out(QStringLiteral("%1: note: %2 bytes after the last stop are ignored").arg(path).arg(trailing));
    if (problems.isEmpty())
        out(QStringLiteral("%1: ok").arg(path));
    return problems.isEmpty() ? kOk : kProblems;
}

int runDumpSettings(const QStringList& rest)
{
    const Parsed p = parseArgs(QStringLiteral("dump-settings"), rest, false);
    if (!p.ok)
        return kUsage;
    if (p.help) {
        std::fputs(kDumpSettingsHelp, stdout);
        return kOk;
    }
    const QString path = p.files.first();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err(QStringLiteral("%1: cannot open: %2").arg(path, file.errorString()));
        return kUsage;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        err(QStringLiteral("%1: cannot read: %2").arg(path, file.errorString()));
        return kUsage;
    }

    // The reader wants a device, while the loop below needs the raw bytes to look at the lengths
    // of texts. Reading the file once and wrapping the bytes gives both the same content.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    IniSnapshot snapshot;
    const IniFile::Status status = IniFile::read(buffer, snapshot);
    std::vector<SettingsField> fields = SettingsDump::fields(snapshot, bytes);

    // The first field the file does not hold in full: where the reader stopped.
    const SettingsField* missing = nullptr;
    for (SettingsField& f : fields) {
        qsizetype need = f.size;
        // A stored text starts with a two-byte count, low byte first, and takes 2 bytes more than
        // that count: 05 01 is 5 + 256 = 261, so 263 bytes are needed. The offset test keeps both
        // count bytes inside the data; if they are not, f.size is used.
        if (f.text && !missing && f.offset + 2 <= bytes.size()) {
            const auto lo = static_cast<unsigned char>(bytes[f.offset]);
            const auto hi = static_cast<unsigned char>(bytes[f.offset + 1]);
            need = 2 + qsizetype(lo | (hi << 8));
        }
        // With a field at byte 100 that needs 263 bytes and a file of 300, 363 is past the end and
        // the field becomes the first missing one. Everything after it is marked too, whatever its
        // offset, because the reader stopped there. With status Ok nothing is marked.
        if (status != IniFile::Status::Ok && (missing || f.offset + need > bytes.size())) {
            if (!missing)
                missing = &f;
            f.note = f.note.isEmpty() ? QStringLiteral("(not in the file)")
                                      : QStringLiteral("(not in the file) ") + f.note;
        }
    }

    QByteArray text;
    for (const SettingsField& f : fields)
        text += SettingsDump::line(f).toUtf8() + '\n';
    if (std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout) != std::size_t(text.size())
        || std::fflush(stdout) != 0) {
        err(QStringLiteral("%1: cannot write to standard output").arg(path));
        return kUsage;
    }

    // Stays empty when no field was marked, so the messages below still read as sentences.
    const QString where = missing ? QStringLiteral(" from %1 (byte %2) on").arg(missing->name).arg(missing->offset)
                                  : QString();
    switch (status) {
    case IniFile::Status::Ok: {
        // The fields are in file order, so the end of the last one is the end of the layout; bytes
        // after it are noted and do not change the status.
        const qsizetype end = fields.back().offset + fields.back().size;
        if (bytes.size() > end)
            out(QStringLiteral("%1: note: %2 bytes after the last field are ignored").arg(path).arg(bytes.size() - end));
        return kOk;
    }
    case IniFile::Status::Truncated:
        err(QStringLiteral("%1: the file ends early (%2 bytes): the fields%3 are not in it; the simulator keeps their defaults")
                .arg(path).arg(bytes.size()).arg(where));
        return kProblems;
    case IniFile::Status::BadText:
        err(QStringLiteral("%1: a text's byte count runs past the end of the file (%2 bytes): the fields%3 are not "
                           "read; the simulator stops loading with a message, keeps its defaults and keeps a copy "
                           "of the file with '.bad' added to its name")
                .arg(path).arg(bytes.size()).arg(where));
        return kProblems;
    // Leaves the switch for the shared message at the end, which returns the I/O status.
    case IniFile::Status::IoError:
        break;
    }
    err(QStringLiteral("%1: cannot read").arg(path));
    return kUsage;
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing the fare chart needs fonts, so a GUI application (on no display unless one is asked for).
    const bool drawing = argc > 1 && std::strcmp(argv[1], "chart-pdf") == 0;
    // Must run before the QGuiApplication is made, since that is when Qt picks its platform
    // plugin. A value set by the user is kept.
    if (drawing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app(drawing ? new QGuiApplication(argc, argv) : new QCoreApplication(argc, argv));
    QCoreApplication::setApplicationName(QStringLiteral("fd-data"));

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.isEmpty()) {
        std::fputs(kMainHelp, stderr);
        return kUsage;
    }
    // A result here means the request has been answered and holds the exit status; without one,
    // main goes on to the commands.
    if (const auto code = ToolArguments::answerHelpOrVersion(QStringLiteral("fd-data"), args, kMainHelp,
                                                             ToolArguments::Where::FirstWord))
        return *code;
    // Takes the command word off the list, so the functions below receive just the arguments after
    // it.
    const QString command = args.takeFirst();
    if (command == u"help") {
        std::fputs(kMainHelp, stdout);
        return kOk;
    }
    // Reached by an option that was not answered above. Without this test it would be reported as
    // an unknown command.
    if (command.startsWith(u'-'))
        return ToolArguments::usageError(QStringLiteral("fd-data"), QStringLiteral("unknown option '%1'").arg(command));
    if (command == u"dump")
        return runDump(args);
    if (command == u"build")
        return runBuild(args);
    if (command == u"build-chart")
        return runBuildChart(args);
    if (command == u"chart-pdf")
        return runChartPdf(args);
    if (command == u"check")
        return runCheck(args);
    if (command == u"dump-settings")
        return runDumpSettings(args);
    if (command == u"build-settings")
        return SettingsBuild::command(args);
    if (command == u"dump-tape")
        return TapeCommands::dumpTape(args);
    if (command == u"build-tape")
        return TapeCommands::buildTape(args);
    if (command == u"check-tape")
        return TapeCommands::checkTape(args);
    if (command == u"import-gtfs")
        return runImportGtfs(args);

    // None of the comparisons matched. No file has been opened by then, and the status is that of
    // a usage error.
    err(QStringLiteral("fd-data: unknown command '%1'").arg(command));
    err(QStringLiteral("Run 'fd-data --help' for the commands."));
    return kUsage;
}
