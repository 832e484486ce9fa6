/*
 * Runs a script on a headless simulator and records what the panel shows and the mixer plays, with
 * time taken from the samples rendered and not from the wall clock. record() settles the scale and
 * frame rate, then makes one pass(), or two for a GIF. Within a pass, mixUntil() moves the sound
 * forward in short steps; after each, runDue() brings the clock to the same position and runs the
 * actions due, and takeCues() collects subtitles. The frame loop mixes up to a frame's time before
 * painting it. A failure, a stop or a message from the simulator ends the pass early.
 */
#include "record/ScriptRecorder.h"

#include <QApplication>
#include <QFileInfo>
#include <QCheckBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "app/HeadlessSimulator.h"
#include "console/ConsoleActions.h"
#include "gps/PositionStepper.h"
#include "console/InputGate.h"
#include "console/RouteEntry.h"
#include "console/frmCtl.h"
#include "core/DataIo.h"
#include "core/SafeFile.h"
#include "controls/stopname/ChimeiCtl_B.h"
#include "panel/Form1.h"
#include "record/GifPalette.h"
#include "record/MediaEncoder.h"
#include "record/RecordingSpeech.h"
#include "record/SubtitleFile.h"
#include "record/VirtualClock.h"
#include "settings/SettingsStore.h"
#include "sound/AudioEngine.h"
#include "sound/mdlM_Tape.h"

namespace {

// A whole number only when the sample rate is a multiple of 1000; at 48 kHz it is 48.
constexpr int kSamplesPerMs = AudioEngine::kSampleRate / 1000;
// Sound is mixed in steps this long at most, so a sound's end moves the console on
// within this time of the moment it would.
constexpr int kMixStep = AudioEngine::kBufferFrames;

// A line of the script, or the route given on the command line (line 0).
QString origin(const ScriptAction& a)
{
    return a.line > 0 ? QStringLiteral("line %1").arg(a.line) : QStringLiteral("--route");
}

ScriptRecorder::Result failure(int exit, const QString& error)
{
    ScriptRecorder::Result r;
    r.exit = exit;
    r.error = error;
    return r;
}

// The panel (and the console) drawn straight into a frame of their size on black,
// as a screen shows them: what lies outside a window's mask stays black.
void paintFrame(QImage& frame, QWidget& panel, QWidget* console, RecordRequest::ConsoleView view)
{
    frame.fill(Qt::black);
    QPainter p(&frame);
    auto draw = [&p](QWidget& w, QPoint at) {
        // A widget without a mask returns an empty region, so its whole rectangle is drawn
        // instead.
        const QRegion mask = w.mask();
        w.render(&p, at, mask.isEmpty() ? QRegion(w.rect()) : mask,
                 QWidget::DrawWindowBackground | QWidget::DrawChildren);
    };
    draw(panel, {});
    if (console)
        draw(*console, view == RecordRequest::ConsoleView::Beside ? QPoint(panel.width(), 0) : QPoint(0, panel.height()));
}

} // namespace

qint64 ScriptRecorder::frameCount(qint64 endMs, int fps)
{
    // Rounds to the nearest frame: at 30 fps, 1010 ms gives 30800 / 1000 = 30 frames and 1020 ms
    // gives 31. Even 10 ms, which would round to 0, gets one frame.
    return std::max<qint64>(1, (endMs * fps + 500) / 1000);
}

// A 400 x 300 panel beside a 200 x 350 console at scale 2 gives 600 x 350, doubled to 1200 x 700.
// With None the console's size must stay out of the sum, as pass() hands in an invalid QSize then.
QSize ScriptRecorder::frameSize(QSize panel, QSize console, RecordRequest::ConsoleView view, int scale)
{
    QSize s = panel;
    if (view == RecordRequest::ConsoleView::Beside)
        s = QSize(panel.width() + console.width(), std::max(panel.height(), console.height()));
    else if (view == RecordRequest::ConsoleView::Under)
        s = QSize(std::max(panel.width(), console.width()), panel.height() + console.height());
    return s * scale;
}

ScriptRecorder::Result ScriptRecorder::record(const RecordRequest& request, const RecordScript& script,
                                              ProgressFn progress, StopFn stop)
{
    const std::optional<MediaEncoder::Container> container = MediaEncoder::containerFor(request.output);
    if (!container)
        return failure(2, QStringLiteral("%1: the file name must end in .webm, .mp4, .gif or .png").arg(request.output));
    // pass() works from this copy, in which a scale of 0 has been replaced by the real one and the
    // frame rate is held to what the container can show.
    RecordRequest req = request;
    req.scale = request.scaleFor(*container);
    req.fps = request.fpsFor(*container);
    QStringList notes;
    if (req.fps != request.fps)
        notes << QStringLiteral("a GIF plays at most %1 frames a second: recorded at %1 fps").arg(req.fps);
    auto withNotes = [&notes](Result r) {
        if (r.exit == 0)
            r.notes = notes + r.notes;
        return r;
    };
    // A GIF's palette is made from the colours of all its frames: the run is
    // the same every time, so a first run collects them.
    if (*container == MediaEncoder::Container::Gif) {
        GifPaletteBuilder colours;
        // The two runs share one progress count: frame 50 of 100 is reported as 25 in the first
        // run and as (100 + 50) / 2 = 75 in the second. Without a progress function both stay
        // empty, which pass() tests for.
        ProgressFn first;
        if (progress)
            first = [&progress](const Progress& p) { progress({p.frame / 2, p.frames, p.fps}); };
        // This run opens no output file, so it can be left here with nothing to remove. Its notes
        // are dropped, as the second run makes its own.
        const Result r = pass(req, script, first, stop, nullptr, &colours);
        if (r.exit != 0 || r.stopped)
            return r;
        const QList<QRgb> palette = colours.build();
        ProgressFn second;
        if (progress)
            second = [&progress](const Progress& p) { progress({(p.frames + p.frame) / 2, p.frames, p.fps}); };
        return withNotes(pass(req, script, second, stop, &palette, nullptr));
    }
    return withNotes(pass(req, script, progress, stop, nullptr, nullptr));
}

ScriptRecorder::Result ScriptRecorder::pass(const RecordRequest& req, const RecordScript& script,
                                            const ProgressFn& progress, const StopFn& stop,
                                            const QList<QRgb>* palette, GifPaletteBuilder* collect)
{
    const std::optional<MediaEncoder::Container> container = MediaEncoder::containerFor(req.output);
    if (!container)
        return failure(2, QStringLiteral("%1: the file name must end in .webm, .mp4, .gif or .png").arg(req.output));
    const bool withSound = MediaEncoder::hasAudio(*container);

    // Declared before the simulator, which is given its address, so that it is destroyed after it.
    VirtualClock clock;
    // Ownership moves into the setup below, so the plain pointer is taken first, for the speech
    // factory and the mixing loop.
    auto ownedMixer = std::make_unique<AudioEngine>();
    AudioEngine* mixer = ownedMixer.get();
    RecordingSpeech* speech = nullptr;
    HeadlessSimulator::Setup setup;
    setup.settingsFile = req.settingsFile;
    setup.scrollClock = &clock;
    setup.sequenceTimer = &clock;
    setup.audio = std::move(ownedMixer);
    // The voice settings ("音声の調節") the simulator keeps beside its settings file.
    const QString voiceFolder = req.settingsFile.isEmpty() ? QString() : QFileInfo(req.settingsFile).absolutePath();
    // Hands the speech object to the simulator and keeps a plain pointer to it for the subtitles
    // and the count of failures. The pointer stays null when no voice could be made, hence the
    // tests of it further down.
    setup.speechFactory = [mixer, withSound, voiceFolder, &speech]() -> std::unique_ptr<SpeechEngine> {
        std::unique_ptr<RecordingSpeech> s = withSound ? RecordingSpeech::create(*mixer, voiceFolder)
                                                       : RecordingSpeech::createSilent(*mixer, voiceFolder);
        speech = s.get();
        return s;
    };
    HeadlessSimulator::Started started = HeadlessSimulator::start(std::move(setup));
    if (!started.simulator)
        return failure(started.exit, started.error);
    HeadlessSimulator& headless = *started.simulator;
    Simulator& sim = headless.simulator();
    SettingsStore& s = sim.settings();
    frmCtl& c = sim.console();
    if (req.dataFolderGiven) {
        s.Text2[0] = req.dataFolder;
        s.Text2[1] = req.dataFolder;
    }
    if (req.lateNight)
        c.Check2->setChecked(true);
    // setChecked() emits no clicked signal, so the handler is called directly.
    if (req.backlight) {
        c.Option4[std::size_t(*req.backlight)]->setChecked(true);
        c.Option4_Click(*req.backlight);
    }
    s.notifyChanged();

    Form1& panel = sim.panel();
    const bool withConsole = req.console != RecordRequest::ConsoleView::None;
    const QSize size = frameSize(panel.size(), withConsole ? c.size() : QSize(), req.console, req.scale);

    MediaEncoder encoder;
    MediaEncoder::Settings es;
    es.path = req.output;
    es.container = *container;
    es.width = size.width();
    es.height = size.height();
    es.fps = req.fps;
    es.audio = withSound;
    es.threads = req.threads;
    es.chroma = req.chroma;
    es.verbose = req.verbose;
    es.subtitles = !req.subtitles.isEmpty() && req.subtitleTrack;
    if (palette)
        es.palette = *palette;

    // A route the console cannot set would only show its message box: say so first.
    for (const ScriptAction& a : script.actions) {
        if (a.command.kind != ConsoleCommand::Kind::Route)
            continue;
        // Loads each route's fare file into a throwaway DataIo, by the folder now in the settings.
        // As this comes before the encoder is opened, a route that fails ends the pass with no
        // video file begun.
        DataIo probe;
        probe.StartSection = RouteEntry::startSection(a.command.section);
        const QString fareFile = RouteEntry::withSeparator(s.Text2[0]) + RouteEntry::routeNumber(a.command.route)
                               + QStringLiteral(".hy3");
        const DataIo::LoadResult loaded = probe.LoadFareFile(fareFile);
        if (!loaded.ok)
            return failure(1, QStringLiteral("%1: route %2, section %3 (%4): %5")
                                  .arg(origin(a))
                                  .arg(a.command.route, a.command.section.isEmpty() ? QStringLiteral("1")
                                                                                    : a.command.section,
                                       QFileInfo(fareFile).absoluteFilePath(), loaded.message.simplified()));
    }

    ConsoleActions actions(c);
    // A ride's fixes (fd-record --gps) step the console by position as on the live
    // console; what keeps them from it is said once, not at every fix.
    std::unique_ptr<PositionStepper> positions;
    QString positionsUnused;
    // Takes the sink off the console on every way out of this function. The sink refers to the two
    // variables above, so the guard has to be declared after them: it is then destroyed first,
    // while they and the console still exist.
    struct SinkReset {
        frmCtl& console;
        ~SinkReset() { console.setPositionSink({}); }
    } sinkReset{c};
    if (std::any_of(script.actions.begin(), script.actions.end(),
                    [](const ScriptAction& a) { return a.command.kind == ConsoleCommand::Kind::Position; })) {
        positions = std::make_unique<PositionStepper>(c, s);
        c.setPositionSink([&positions, &positionsUnused](double lat, double lon, qint64 timeMs) {
            const QString why = positions->fix({lat, lon}, timeMs);
            if (!why.isEmpty() && positionsUnused.isEmpty())
                positionsUnused = why;
            return QString();
        });
    }
    // A script that starts later runs from 0 s; the video and its sound begin at its start.
    const qint64 frames = frameCount(script.endMs - script.startMs, req.fps);
    // Both positions count from the script's 0 s, as rendered does, not from the video's first
    // frame. With a start at 2 s and an end at 5 s at 48 kHz, the video covers samples 96000 to
    // 240000, which is 90 frames at 30 fps.
    const qint64 totalSamples = script.endMs * kSamplesPerMs;
    const qint64 startSample = script.startMs * kSamplesPerMs;
    std::size_t nextAction = 0;
    // Samples rendered so far per channel: the one position from which the clock, the actions and
    // the frames take their time.
    qint64 rendered = 0;
    std::vector<float> mixed(std::size_t(kMixStep) * AudioEngine::kChannels);
    QStringList refused;
    QString encodeError;
    auto refusal = [&refused](const ScriptAction& a, const QString& reason) {
        refused << QStringLiteral("%1 (%2 s, %3): the console did not take it: %4")
                       .arg(origin(a))
                       .arg(double(a.ms) / 1000.0)
                       .arg(a.command.text(), reason);
    };

    // Runs what is due at the present moment: timed steps, sound ends (queued to
    // the event loop by the player), then the script's actions, which the console
    // takes as clicks: held behind a synchronous sound, dropped in the lamp test.
    auto runDue = [&] {
        clock.advanceTo(rendered / kSamplesPerMs);
        // What these events set off may itself fall due at this same moment, so the clock is
        // advanced again before the actions are looked at.
        QCoreApplication::sendPostedEvents();
        clock.advanceTo(rendered / kSamplesPerMs);
        while (nextAction < script.actions.size() && script.actions[nextAction].ms <= clock.nowMs()) {
            const ScriptAction& a = script.actions[nextAction++];
            // The callback has its own copy of the action, since one held behind a sound may
            // answer after this loop has gone on.
            actions.run(a.command, [&refusal, a](const ActionResult& r) {
                if (r.refused())
                    refusal(a, r.reason);
            });
            QCoreApplication::sendPostedEvents();
            clock.advanceTo(rendered / kSamplesPerMs);
        }
    };
    // The announcements as they are heard, to the millisecond of the mixer's clock.
    std::vector<SubtitleCue> cues;
    // Asked for when an announcement begins, so a cue gets the text the tape is at then. The run
    // that collects colours keeps no cues and needs none of this.
    if (speech && !collect)
        speech->setShownText([&c] {
            const mdlM_Tape* tape = c.tape();
            return tape ? tape->TapeText(tape->TapeCurrent()) : QString();
        });
    // Rounds to the nearest millisecond: at 48 kHz, sample 72 is 1.5 ms and becomes 2.
    auto toMs = [](std::int64_t sample) { return (sample * 1000 + AudioEngine::kSampleRate / 2) / AudioEngine::kSampleRate; };
    auto takeCues = [&] {
        if (!speech || collect)
            return;
        for (RecordingSpeech::Cue& cue : speech->takeCues()) {
            const qint64 endMs = toMs(cue.endSample) - script.startMs;
            if (endMs <= 0)
                continue;   // over before the video starts
            // Times are counted from the video's start, and a cue already sounding there is cut to
            // begin at 0: with a start at 2000 ms, a cue from 1500 to 3000 becomes 0 to 1000. It
            // is kept in the list even when the video carries no subtitle track, because the
            // subtitle file is written from that list.
            cues.push_back({std::max<qint64>(0, toMs(cue.firstSample) - script.startMs), endMs, cue.text});
            if (es.subtitles && encodeError.isEmpty()
                && !encoder.addSubtitle(cues.back().startMs, cues.back().endMs, cues.back().text))
                encodeError = encoder.errorString();
        }
    };
    auto mixUntil = [&](qint64 target) {
        // Needed even when there is nothing to mix: for a video that starts at 0 s, the first
        // frame's target is sample 0, and actions at 0 s must run before it is painted.
        runDue();
        while (rendered < target) {
            qint64 next = target;
            const qint64 due = clock.nextDueMs();
            // A step ends at the nearest of the target, the next timer and the next action, so
            // each of these runs at its own sample and not at the end of a longer block. A
            // negative due time means that no timer is waiting.
            if (due >= 0)
                next = std::min(next, due * kSamplesPerMs);
            if (nextAction < script.actions.size())
                next = std::min(next, script.actions[nextAction].ms * kSamplesPerMs);
            // No block may straddle the start: sound is encoded or left out by the block's first
            // sample, so a block begun earlier would take the video's opening sound with it.
            if (rendered < startSample)
                next = std::min(next, startSample);
            // At least one sample, so the loop moves on even when a due time is not ahead of the
            // present position; at most what the buffer holds.
            const int n = int(std::clamp<qint64>(next - rendered, 1, kMixStep));
            // Rendered even when the file has no sound or the sound is not recorded yet, because
            // the mixer's position has to keep up with the clock and its sounds have to come to
            // their ends.
            mixer->render(mixed.data(), n);
            if (withSound && !collect && rendered >= startSample && encodeError.isEmpty()
                && !encoder.addAudio(mixed.data(), n))
                encodeError = encoder.errorString();
            rendered += n;
            runDue();
            takeCues();
        }
    };

    // The run that collects colours never opens the encoder, and so must not call addFrame(),
    // addAudio(), addSubtitle() or finish() either.
    if (!collect && !encoder.open(es))
        return failure(2, encoder.errorString());
    ChimeiCtl_B& name = *panel.ChimeiCtl;
    auto stopped = [] {
        Result r;
        r.stopped = true;
        return r;   // the encoder removes what it wrote
    };
    auto messageShown = [&] {
        return failure(1, QStringLiteral("the simulator showed a message at %1 s: %2")
                              .arg(double(clock.nowMs()) / 1000.0)
                              .arg(headless.takeMessages().join(QStringLiteral("; "))));
    };
    // Before the start the simulator runs at the same pace, frame by frame, unrecorded.
    for (qint64 k = 0; k * AudioEngine::kSampleRate / req.fps < startSample; ++k) {
        if (stop && stop())
            return stopped();
        // Nothing is painted here, but actions, sounds and the scrolling name go through the same
        // steps as in the recorded part, so the first frame shows them already under way.
        mixUntil(k * AudioEngine::kSampleRate / req.fps);
        name.advanceScroll();
        if (headless.messagesShown())
            return messageShown();
    }
    // Null at first, so the first frame counts as different and is taken.
    QImage picture;
    for (qint64 k = 0; k < frames; ++k) {
        if (stop && stop())
            return stopped();
        // Worked out from k each time, so that rounding does not add up: at 48 kHz and 29 fps,
        // frame 29 falls exactly on sample 48000, while adding 1655 for each frame would reach
        // only 47995.
        mixUntil(startSample + k * AudioEngine::kSampleRate / req.fps);
        name.advanceScroll();
        // At the windows' own size: the encoder enlarges it on its thread.
        QImage next(size / req.scale, QImage::Format_RGB32);
        paintFrame(next, panel, withConsole ? &c : nullptr, req.console);
        // Most frames show what the one before showed: keep that picture, so
        // its conversion is not made again.
        if (next != picture)
            picture = std::move(next);
        // An error that addAudio() or addSubtitle() met while mixing ends the pass here, before
        // the frame is added.
        if (collect)
            collect->add(picture);
        else if (!encodeError.isEmpty() || !encoder.addFrame(picture))
            return failure(2, encodeError.isEmpty() ? encoder.errorString() : encodeError);
        if (headless.messagesShown())
            return messageShown();
        if (progress)
            progress({k + 1, frames, req.fps});
    }
    // The last frame was painted at the beginning of its time, so the sound under it is still to
    // come: for 1 s at 30 fps and 48 kHz, samples 46400 to 48000. Actions at the very end run here
    // too, after the last picture; in a script without "end" that includes its last action.
    mixUntil(totalSamples);
    // Closes the cue still sounding at this position, so takeCues() hands it out. Both have to
    // come before finish(), or the subtitle track would lack the last announcement.
    if (speech)
        speech->stop();   // the video ends here, and so does what is said
    takeCues();
    if (!collect && (!encodeError.isEmpty() || !encoder.finish()))
        return failure(2, encodeError.isEmpty() ? encoder.errorString() : encodeError);
    // Written only after finish() has succeeded, so a video that fails leaves an existing subtitle
    // file untouched.
    if (!collect && !req.subtitles.isEmpty()) {
        const std::optional<SubtitleFile::Format> format = SubtitleFile::formatFor(req.subtitles);
        SafeFile::Error error;
        if (!format)
            return failure(2, QStringLiteral("%1: subtitles are written as .srt or .vtt").arg(req.subtitles));
        if (!SafeFile::write(req.subtitles, SubtitleFile::write(*format, cues), &error))
            return failure(2, error.text());
    }

    Result r;
    r.frames = frames;
    // Refused actions do not fail the recording: they are returned as notes beside those from the
    // simulator's start.
    r.notes = started.notes + refused;
    if (positions) {
        if (!positionsUnused.isEmpty())
            r.notes << QStringLiteral("the ride's fixes stepped nothing at times: %1").arg(positionsUnused);
    }
    // Actions still waiting in the console's queue have not run, so nothing of them is in the
    // video.
    if (c.gate().queuedCount() > 0)
        r.notes << QStringLiteral("%1 action(s) were still held behind a sound at the end")
                       .arg(c.gate().queuedCount());
    if (speech && speech->failures() > 0)
        r.notes << QStringLiteral("Open JTalk could not speak %1 announcement(s)").arg(speech->failures());
    return r;
}
