/*
 * Runs the three announcement-file commands: dump to UTF-8, build from UTF-8, and check against
 * the simulator's reader. Each one parses its arguments, reads the whole file into memory, passes
 * the bytes to TapeText or TapeCsvReader and reports what comes back. Messages go to standard
 * error and results to standard output or the output file, so a dump can be redirected without
 * messages mixed in. The return value is the exit status.
 */
#include "TapeCommands.h"

#include <QFile>
#include <QStringDecoder>

#include <cstdio>

#include "CommandArgs.h"
#include "TapeText.h"
#include "core/SafeFile.h"
#include "sound/TapeCsvReader.h"

namespace {

// kProblems speaks about the content of the announcement file; kUsage covers wrong arguments and
// also files or output that cannot be read or written.
enum Exit { kOk = 0, kProblems = 1, kUsage = 2 };

void err(const QString& text)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

// Output is buffered, so a full disk may show only when the buffer is flushed; both results have
// to be tested. Empty output counts as written.
bool writeOut(const QByteArray& bytes)
{
    return std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) == std::size_t(bytes.size())
           && std::fflush(stdout) == 0;
}

const char* const kDumpHelp =
    "Usage: fd-data dump-tape FILEtp.csv\n"
    "\n"
    "Prints an announcement file (Shift_JIS, CR LF) as UTF-8 text with LF line ends,\n"
    "line for line as it stands: each line is the text (in double quotes when it\n"
    "holds a comma), the step flag and the sound flag. 'fd-data build-tape' turns\n"
    "the text back into the same bytes.\n"
    "\n"
    "Bytes that do not convert cleanly from Shift_JIS are reported on standard error\n"
    "(exit status 1); the text is printed anyway.\n";

const char* const kBuildHelp =
    "Usage: fd-data build-tape FILE.csv -o FILEtp.csv\n"
    "\n"
    "Writes an announcement file (Shift_JIS, CR LF) from UTF-8 text, one announcement\n"
    "a line: \"text\",step flag,sound flag. Step flag 1: the fare display steps with\n"
    "the announcement button. Sound flag 1, 2, 3: the before-announcement sound of\n"
    "that row of the options. A text that holds a comma must be in double quotes.\n"
    "\n"
    "Each line is read as the simulator reads it. Rejected, with the line number:\n"
    "text that is not UTF-8, characters Shift_JIS cannot hold, a line that is not\n"
    "three fields, a missing closing quote, a flag beyond -32768 to 32767, a blank\n"
    "line before the last announcement. Nothing is written then (exit 1).\n"
    "Warned about: flags that hold no number (read as 0), text after a closing quote.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILEtp.csv   the file to write (required); the simulator looks for\n"
    "                            <route>tp.csv in the announcement folder\n";

const char* const kCheckHelp =
    "Usage: fd-data check-tape FILEtp.csv\n"
    "\n"
    "Reads an announcement file as the simulator does and says whether it would load\n"
    "it or disable the announcement buttons, and why (a missing or empty file, fields\n"
    "that run out, more announcements than lines, a flag that does not fit, a file\n"
    "too large), naming the lines at fault. Then prints what every announcement reads\n"
    "as: its text, step flag and sound flag. Exit status 1 when the simulator would\n"
    "disable announcements, 2 on a usage error.\n";

bool readAll(const QString& path, QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err(QStringLiteral("%1: cannot open: %2").arg(path, file.errorString()));
        return false;
    }
    // readAll gives no failure of its own: an empty or short result could also be a short file.
    // The error state tells the two apart, and an empty file passes as a success.
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        err(QStringLiteral("%1: cannot read: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

QString where(const QString& path, const TapeLineNote& n)
{
    return n.line > 0 ? QStringLiteral("%1: line %2: %3").arg(path).arg(n.line).arg(n.text)
                      : QStringLiteral("%1: %2").arg(path, n.text);
}

// Text that is valid UTF-8 with characters beyond ASCII: a source saved without conversion.
bool looksLikeUtf8(const QByteArray& bytes)
{
    // Pure ASCII is the same in both encodings and says nothing, so at least one byte from 0x80 up
    // is required. For あ, the UTF-8 bytes E3 81 82 give true, while the Shift_JIS bytes 82 A0 give
    // false, since 82 cannot start a UTF-8 character.
    bool wide = false;
    for (char c : bytes)
        wide |= (static_cast<unsigned char>(c) >= 0x80);
    if (!wide)
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The text itself is not needed; the decoder has to run before hasError can tell anything.
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString statusText(TapeCsvResult::Status s)
{
    // Without a default label, compilers can warn when a new status has no case. The return after
    // the switch covers a value outside the enumeration.
    switch (s) {
    case TapeCsvResult::Status::Ok:
        return {};
    case TapeCsvResult::Status::ReadError:
        return QStringLiteral("the file cannot be read");
    case TapeCsvResult::Status::NoLines:
        return QStringLiteral("the file has no lines");
    case TapeCsvResult::Status::FieldsRanOut:
        return QStringLiteral("the fields run out before the end of the file (an announcement is text, step flag, "
                              "sound flag)");
    case TapeCsvResult::Status::TooManyEntries:
        return QStringLiteral("it holds more announcements than lines (a text with a comma that is not in double "
                              "quotes, or a line of more than three fields)");
    case TapeCsvResult::Status::Overflow:
        return QStringLiteral("a flag does not fit -32768 to 32767");
    case TapeCsvResult::Status::TooLarge:
        return QStringLiteral("the file is larger than the simulator reads (%1 bytes or %2 lines)")
            .arg(TapeCsvReader::kMaxFileBytes)
            .arg(TapeCsvReader::kMaxLines);
    }
    return {};
}

} // namespace

int TapeCommands::dumpTape(const QStringList& rest)
{
    const CommandArgs a = CommandArgs::parse(QStringLiteral("dump-tape"), rest, false);
    if (!a.ok)
        return kUsage;
    if (a.help) {
        std::fputs(kDumpHelp, stdout);
        return kOk;
    }
    QByteArray bytes;
    if (!readAll(a.file, bytes))
        return kUsage;
    const TapeDump d = TapeText::toUtf8(bytes);
    // Problems decide the exit status, notes are only shown. Both are printed before the text, and
    // neither holds it back.
    for (const TapeLineNote& n : d.problems)
        err(where(a.file, n));
    for (const TapeLineNote& n : d.notes)
        err(where(a.file, n));
    if (!writeOut(d.utf8)) {
        err(QStringLiteral("%1: cannot write to standard output").arg(a.file));
        return kUsage;
    }
    return d.problems.isEmpty() ? kOk : kProblems;
}

int TapeCommands::buildTape(const QStringList& rest)
{
    const CommandArgs a = CommandArgs::parse(QStringLiteral("build-tape"), rest, true);
    if (!a.ok)
        return kUsage;
    if (a.help) {
        std::fputs(kBuildHelp, stdout);
        return kOk;
    }
    QByteArray bytes;
    if (!readAll(a.file, bytes))
        return kUsage;
    const TapeBuild b = TapeText::fromUtf8(bytes);
    // Errors and warnings are all listed before the decision to write, so one run shows every line
    // that needs attention. Warnings alone do not stop the writing.
    for (const TapeLineNote& n : b.errors)
        err(where(a.file, n));
    for (const TapeLineNote& n : b.warnings)
        err(where(a.file, TapeLineNote{n.line, QStringLiteral("warning: ") + n.text}));
    if (!b.ok()) {
        err(QStringLiteral("%1: not written").arg(a.output));
        return kProblems;
    }
    // A failed write leaves the old file as it was.
    if (SafeFile::Error failure; !SafeFile::write(a.output, b.cp932, &failure)) {
        err(QStringLiteral("%1: cannot write: %2").arg(failure.path, failure.reason));
        return kUsage;
    }
    return kOk;
}

int TapeCommands::checkTape(const QStringList& rest)
{
    const CommandArgs a = CommandArgs::parse(QStringLiteral("check-tape"), rest, false);
    if (!a.ok)
        return kUsage;
    if (a.help) {
        std::fputs(kCheckHelp, stdout);
        return kOk;
    }
    QFile probe(a.file);
    // A missing file is a finding here, not a usage error: the simulator has a defined reaction to
    // it, so the status is 1. A file that exists but cannot be opened gives 2 through readAll.
    if (!probe.exists()) {
        err(QStringLiteral("%1: no such file: the simulator disables announcements for this route").arg(a.file));
        return kProblems;
    }
    QByteArray bytes;
    if (!readAll(a.file, bytes))
        return kUsage;
    // This result alone decides the exit status at the end. The problems gathered below explain it
    // and may also be listed for a file that loads, such as one that looks like UTF-8.
    const TapeCsvResult r = TapeCsvReader::read(bytes);

    QStringList problems;
    if (!r.ok())
        problems << QStringLiteral("the simulator disables announcements: ") + statusText(r.status);
    if (looksLikeUtf8(bytes))
        problems << QStringLiteral("the file looks like UTF-8; the simulator reads Shift_JIS "
                                   "(fd-data build-tape converts it)");
    // The lines at fault, each read on its own.
    const TapeDump d = TapeText::toUtf8(bytes);
    for (const TapeLineNote& n : d.problems)
        problems << QStringLiteral("line %1: %2").arg(n.line).arg(n.text);
    // The reader reports one status for the whole file, so after a failed load each line is
    // checked by itself to find the place. A file that is too large is left out, as its size is
    // already the reason.
    if (!r.ok() && r.status != TapeCsvResult::Status::TooLarge) {
        // Serves only to collect what checkLine finds. Its errors are printed; its warnings are
        // not used.
        TapeBuild lines;
        const QList<QByteArray> texts = d.utf8.split('\n');
        // A line feed at the end leaves an empty last piece: "a,1,0" with one gives two pieces,
        // and last drops to 1. Blank lines at the end are thus ignored, while those before the
        // last announcement are reported.
        qsizetype last = texts.size();
        while (last > 0 && QString::fromUtf8(texts[last - 1]).trimmed().isEmpty())
            --last;
        for (qsizetype i = 0; i < last; ++i) {
            const QString line = QString::fromUtf8(texts[i]);
            if (line.trimmed().isEmpty())
                lines.errors.append({int(i + 1), QStringLiteral("blank line: read as a field, the announcements after "
                                                                "it shift")});
            else
                TapeText::checkLine(line, int(i + 1), lines);
        }
        for (const TapeLineNote& n : lines.errors)
            problems << QStringLiteral("line %1: %2").arg(n.line).arg(n.text);
    }
    for (const QString& p : problems)
        err(QStringLiteral("%1: %2").arg(a.file, p));

    // Stays empty when the load failed before there were any items; then only the messages on
    // standard error appear.
    QByteArray text;
    if (r.ok())
        text += QStringLiteral("%1: %2 announcements; the simulator loads them\n").arg(a.file).arg(r.lineCount).toUtf8();
    else if (!r.items.empty())
        text += QStringLiteral("%1: what the announcements read as before the load failed (those not reached are empty):\n").arg(a.file).toUtf8();
    // After a failed load the items not reached are listed too, with empty texts, so the numbering
    // shows how far the reading came.
    for (std::size_t i = 0; i < r.items.size(); ++i) {
        const TapeItem& item = r.items[i];
        text += QStringLiteral("%1: \"%2\", step %3, sound %4\n")
                    .arg(i + 1)
                    .arg(item.Text, TapeText::stepFlagText(item.StepFlag), TapeText::soundFlagText(item.SoundFlag))
                    .toUtf8();
    }
    if (!writeOut(text)) {
        err(QStringLiteral("%1: cannot write to standard output").arg(a.file));
        return kUsage;
    }
    // The content verdict is returned only after the listing was written, since a failed write has
    // already given 2.
    return r.ok() ? kOk : kProblems;
}
