/*
 * Turns the words of the command line into a RecordArguments, whose request goes to the recorder
 * while the script, route and track fields are left for the caller to load. The list is first
 * rewritten where an option has an optional word, then read by QCommandLineParser, then checked
 * option by option. The first problem found ends the parse with its text and no arguments, so a
 * caller never sees a half-filled result. Options left out keep the defaults of RecordRequest.
 * Nothing is opened here: file names are judged by their extension at most.
 */
#include "RecordArguments.h"

#include <QCommandLineParser>

#include "console/ConsoleCommand.h"
#include "record/SubtitleFile.h"
#include "platform/ToolArguments.h"

using ToolArguments::intInRange;

// The parser's options carry no descriptions, so this text is the only help there is and must be
// kept in step with parse() by hand: a new option or a changed limit has to be entered in both.
// The string is a literal, so the pointer stays valid and the caller must not free it.
const char* RecordArguments::helpText()
{
    return "Usage: fd-record --script FILE -o OUT.webm|.mp4|.gif|.png [options]\n"
           "\n"
           "Makes a video of the fare display panel with its sound: runs the script's\n"
           "console actions on the simulator's own windows on a virtual clock (faster than\n"
           "real time, the same on every run) and writes a frame every 1/fps s and the\n"
           "mixer's output (sounds, MIDI, spoken announcements) over the same time.\n"
           "\n"
           "The script has one action a line: a time in seconds from the start, then a\n"
           "command; '#' starts a comment:\n"
           "    0    route 12 3     # keypad entry and リセット, with the lamp test\n"
           "    5    next\n"
           "    8.5  tape-next\n"
           "    20   end            # the video lasts 20 s\n"
           "Commands: route N [SECTION], next, back, clear on|off, backlight off|on1|on2,\n"
           "late-night on|off, tape-next, tape-back, tape-stop, end. The video lasts until\n"
           "the time of 'end' (without one, until the time of the last action); a line\n"
           "'T start' begins it at T (what comes before runs, unrecorded).\n"
           "\n"
           "Options:\n"
           "  --script FILE             the actions to record (required)\n"
           "  -o, --output FILE         the video, by its extension: .webm (VP9 + Opus),\n"
           "                            .mp4 (H.264 + AAC), .gif, .png (animated PNG);\n"
           "                            GIF and PNG have no sound\n"
           "  --route N [--section N]   set this route at 0 s, before the script's first\n"
           "                            action (as a first line \"0 route N SECTION\")\n"
           "  --gps TRACK               a ride's track (.gpx or .nmea): its fixes step the\n"
           "                            console by position at the track's own times, its\n"
           "                            first point at 0 s (the route's <route>pos.csv\n"
           "                            beside its fare data); the script may then be left out\n"
           "  --gps-start WHEN          the moment of the track at 0 s: +SECONDS, +M:SS,\n"
           "                            HH:MM:SS (UTC, as the track) or 2024-05-01T09:12:30Z\n"
           "  --fps N                   frames per second, 1 to 60 (default 30); a GIF\n"
           "                            is recorded at 50 at most, as players show no more\n"
           "  --data DIR                folder of the route data (<route>.hy3 and\n"
           "                            <route>tp.csv; default: as the settings have it)\n"
           "  --settings FILE.in4       start from this settings file (it is copied; the\n"
           "                            original is never written)\n"
           "  --scale N                 enlarge N times (1 to 4), each pixel a sharp N x N\n"
           "                            block (default 2 for WebM and MP4 in 4:2:0, else 1)\n"
           "  --chroma 420|444          colour of WebM and MP4: 4:2:0 (default), which every\n"
           "                            browser, phone and video site plays, or one colour a\n"
           "                            pixel (VP9 profile 1, H.264 High 4:4:4), which many\n"
           "                            do not\n"
           "  --console [beside|under]  record the console \"集中操作盤\" too, beside the\n"
           "                            panel (default) or under it\n"
           "  --backlight off|on1|on2   backlight mode at the start (default: as the settings\n"
           "                            have it)\n"
           "  --late-night              late-night fares (深夜料金) from the start\n"
           "  --subtitles FILE.srt|.vtt the announcements played as subtitles, one cue each\n"
           "                            (its text as in the announcements file, from its\n"
           "                            first to its last sample); WebM and MP4 carry them\n"
           "                            as a subtitle track too\n"
           "  --no-subtitle-track       with --subtitles, no subtitle track in the video\n"
           "  --threads N               encoder threads (default by the picture's size: 1 up\n"
           "                            to 640x480, 2 up to 1280x720, else 4; never by the\n"
           "                            machine, so a script gives the same bytes everywhere)\n"
           "  -v, --verbose             pass on the simulator's and the encoders' messages\n"
           "  -h, --help                this text\n"
           "\n"
           "The file appears only when it is complete: until then it is a temporary file\n"
           "beside it, and a file of that name stays as it was. Ctrl+C or a SIGTERM stops\n"
           "the recording, removes the temporary file and exits with 130 or 143.\n"
           "\n"
           "Exit status: 0 written; 1 a file was read but cannot be used (a route of the\n"
           "script without its fare data, a damaged settings file) or the simulator showed\n"
           "a message; 2 the command line is wrong: an option, a script line, a file named\n"
           "on it that cannot be read (script, settings) or written (the video); 130, 143\n"
           "stopped by SIGINT, SIGTERM. Nothing is written unless the status is 0.\n";
}

// Takes the list by value because it is edited before parsing. Checks run in a fixed order and
// only the first failure is reported: with both the output and a good --fps missing, the user
// hears of the output first.
RecordArguments::Parsed RecordArguments::parse(QStringList arguments)
{
    // "--console" takes an optional word: give the parser the long form.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // Only the bare word is rewritten. "--console=under" is already in the form the parser
        // needs and passes through unchanged.
        if (arguments[i] != u"--console")
            continue;
        // The next word is taken only if it is one of the two places. "--console under --fps 25"
        // becomes "--console=under --fps 25", but in "--console left" the word stays behind and is
        // later refused as an unexpected argument.
        if (i + 1 < arguments.size() && (arguments[i + 1] == u"beside" || arguments[i + 1] == u"under")) {
            arguments[i] = QStringLiteral("--console=") + arguments[i + 1];
            arguments.removeAt(i + 1);
        } else {
            // The option is declared below as taking a value. Left bare, it would swallow whatever
            // follows, so "--console --late-night" would lose its second option, and as the last
            // word it would be an error.
            arguments[i] = QStringLiteral("--console=beside");
        }
    }
    QCommandLineParser p;
    // "-fps 25" is read as "--fps 25" and not as the letters f, p and s.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption verbose(QStringList{QStringLiteral("v"), QStringLiteral("verbose")});
    // The third argument, the value's name, is what makes an option take a value; those without
    // one, such as --late-night, are plain switches. The empty braces are the description, left
    // out because helpText() has it.
    const QCommandLineOption output(QStringList{QStringLiteral("o"), QStringLiteral("output")}, {}, QStringLiteral("FILE"));
    const QCommandLineOption script(QStringLiteral("script"), {}, QStringLiteral("FILE"));
    const QCommandLineOption fps(QStringLiteral("fps"), {}, QStringLiteral("N"));
    const QCommandLineOption data(QStringLiteral("data"), {}, QStringLiteral("DIR"));
    const QCommandLineOption settings(QStringLiteral("settings"), {}, QStringLiteral("FILE"));
    const QCommandLineOption scale(QStringLiteral("scale"), {}, QStringLiteral("N"));
    const QCommandLineOption console(QStringLiteral("console"), {}, QStringLiteral("WHERE"));
    const QCommandLineOption backlight(QStringLiteral("backlight"), {}, QStringLiteral("MODE"));
    const QCommandLineOption lateNight(QStringLiteral("late-night"));
    const QCommandLineOption threads(QStringLiteral("threads"), {}, QStringLiteral("N"));
    const QCommandLineOption chroma(QStringLiteral("chroma"), {}, QStringLiteral("420|444"));
    const QCommandLineOption subtitles(QStringLiteral("subtitles"), {}, QStringLiteral("FILE"));
    const QCommandLineOption noSubtitleTrack(QStringLiteral("no-subtitle-track"));
    const QCommandLineOption route(QStringLiteral("route"), {}, QStringLiteral("N"));
    const QCommandLineOption gps(QStringLiteral("gps"), {}, QStringLiteral("TRACK"));
    const QCommandLineOption gpsStart(QStringLiteral("gps-start"), {}, QStringLiteral("WHEN"));
    const QCommandLineOption section(QStringLiteral("section"), {}, QStringLiteral("N"));
    p.addOptions({help, verbose, output, script, fps, data, settings, scale, console, backlight, lateNight, threads, route,
                  section, chroma, gps, gpsStart, subtitles, noSubtitleTrack});

    Parsed result;
    // Returns a copy of the result with the text set and the arguments still empty, which is how
    // the caller tells a usage error. It relies on result.arguments not being filled before the
    // last check.
    auto fail = [&result](const QString& text) {
        result.error = text;
        return result;
    };
    // QCommandLineParser takes the first entry for the program's name and skips it. The caller
    // passes the list without one, so a name is put in front; otherwise the first real option
    // would be lost.
    if (!p.parse(QStringList{QStringLiteral("fd-record")} + arguments))
        return fail(p.errorText());
    RecordArguments r;
    // Answered before the required options are checked, so that -h works without a script or an
    // output. The other fields keep their defaults then, and the caller must look at help first.
    if (p.isSet(help)) {
        r.help = true;
        result.arguments = r;
        return result;
    }
    // Every file is named by an option here, so a loose word is a mistake, such as a value whose
    // option was forgotten.
    if (!p.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument '%1'").arg(p.positionalArguments().first()));
    r.verbose = p.isSet(verbose);
    // The flag is kept twice: the caller reads its own copy to set up messages, and the request
    // carries one to the recorder.
    r.request.verbose = r.verbose;
    // value() gives an empty string for an option that was not given, so from here on an empty
    // gpsTrack means that there is no track. "--gps" with an empty value counts as none, too.
    r.gpsTrack = p.value(gps);
    r.gpsStart = p.value(gpsStart);
    if (p.isSet(gpsStart) && r.gpsTrack.isEmpty())
        return fail(QStringLiteral("--gps-start goes with --gps TRACK"));
    // Either source of actions will do. With a track alone scriptFile stays empty, and the caller
    // takes that as a script without actions.
    if (!p.isSet(script) && r.gpsTrack.isEmpty())
        return fail(QStringLiteral("a script is needed (--script FILE), or a track (--gps TRACK)"));
    r.scriptFile = p.value(script);
    // An output given as an empty string is refused like a missing one.
    if (!p.isSet(output) || p.value(output).isEmpty())
        return fail(QStringLiteral("a file to write is needed (-o OUT.webm, .mp4, .gif or .png)"));
    RecordRequest& q = r.request;
    q.output = p.value(output);
    // Only whether a container exists for the name matters here; the value itself is dropped.
    // Checking now means that a wrong extension is reported before anything is loaded or recorded.
    if (!MediaEncoder::containerFor(q.output))
        return fail(QStringLiteral("%1: the file name must end in .webm, .mp4, .gif or .png").arg(q.output));
    if (p.isSet(fps)) {
        // The result is empty for a number out of range, so "--fps 0" is an error and not quietly
        // raised to 1. The message takes its upper limit from the same constant as the check.
        const auto n = intInRange(p.value(fps), 1, RecordRequest::kMaxFps);
        if (!n)
            return fail(QStringLiteral("--fps takes 1 to %1, not '%2'").arg(RecordRequest::kMaxFps).arg(p.value(fps)));
        q.fps = *n;
    }
    if (p.isSet(data)) {
        q.dataFolder = p.value(data);
        // Records that the folder was chosen by the user, which the path alone would not tell from
        // a default.
        q.dataFolderGiven = true;
    }
    q.settingsFile = p.value(settings);
    if (p.isSet(scale)) {
        const auto n = intInRange(p.value(scale), 1, RecordRequest::kMaxScale);
        if (!n)
            return fail(QStringLiteral("--scale takes 1 to %1, not '%2'").arg(RecordRequest::kMaxScale).arg(p.value(scale)));
        q.scale = *n;
    }
    // A bare --console arrives here as "beside" through the rewriting above, so the error is
    // reached only by a value written with "=", such as "--console=left". Without the option the
    // request keeps its default view.
    if (p.isSet(console)) {
        const QString where = p.value(console);
        if (where == u"beside")
            q.console = RecordRequest::ConsoleView::Beside;
        else if (where == u"under")
            q.console = RecordRequest::ConsoleView::Under;
        else
            return fail(QStringLiteral("--console takes beside or under, not '%1'").arg(where));
    }
    if (p.isSet(backlight)) {
        // Lower-cased first, so "ON1" works like "on1". The message quotes the value as it was
        // typed.
        const std::optional<int> mode = ConsoleCommand::backlightMode(p.value(backlight).toLower());
        if (!mode)
            return fail(QStringLiteral("--backlight takes off, on1 or on2, not '%1'").arg(p.value(backlight)));
        q.backlight = *mode;
    }
    q.lateNight = p.isSet(lateNight);
    if (p.isSet(subtitles)) {
        q.subtitles = p.value(subtitles);
        // As with the output, the extension decides the format, and an unknown one is refused
        // before the recording starts.
        if (!SubtitleFile::formatFor(q.subtitles))
            return fail(QStringLiteral("%1: subtitles are written as .srt or .vtt").arg(q.subtitles));
    }
    // The option is a negative, so the field is true unless it was given. It does not require
    // --subtitles and is accepted without it.
    q.subtitleTrack = !p.isSet(noSubtitleTrack);
    if (p.isSet(chroma)) {
        const QString c = p.value(chroma);
        if (c == u"420")
            q.chroma = MediaEncoder::Chroma::Subsampled;
        else if (c == u"444")
            q.chroma = MediaEncoder::Chroma::Full;
        else
            return fail(QStringLiteral("--chroma takes 420 or 444, not '%1'").arg(c));
    }
    if (p.isSet(route)) {
        r.route = p.value(route);
        // The meaning is the reverse of intInRange: a value here is the text of an error, and an
        // empty result means that the route is good.
        if (const auto e = ConsoleCommand::routeError(r.route))
            return fail(QStringLiteral("--route: %1").arg(*e));
    }
    if (p.isSet(section)) {
        // A section is part of the route action the caller builds, and that action is made only
        // when there is a route; alone, the section would be ignored without a word.
        if (!p.isSet(route))
            return fail(QStringLiteral("--section goes with --route"));
        r.section = p.value(section);
        if (const auto e = ConsoleCommand::sectionError(r.section))
            return fail(QStringLiteral("--section: %1").arg(*e));
    }
    if (p.isSet(threads)) {
        // Without the option q.threads keeps its default, which leaves the number to be chosen by
        // the picture's size as the help says.
        const auto n = intInRange(p.value(threads), 1, 64);
        if (!n)
            return fail(QStringLiteral("--threads takes 1 to 64, not '%1'").arg(p.value(threads)));
        q.threads = *n;
    }
    // The only place besides help where arguments are filled. Every check has passed by now, so a
    // result holds either arguments or an error text, not both.
    result.arguments = r;
    return result;
}
