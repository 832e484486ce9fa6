// The mixer rendered by hand, without any output device.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cmath>
#include <functional>

#include "SoundTestSupport.h"
#include "sound/AudioEngine.h"

namespace {

// Samples are interleaved, left before right, so frame f sits at index f * 2 and f * 2 + 1. The
// same layout is used to read the rendered output throughout these tests.
PcmPtr levelPcm(std::int64_t frames, float left, float right)
{
    auto pcm = std::make_shared<PcmBuffer>();
    for (std::int64_t i = 0; i < frames; ++i) {
        pcm->samples.push_back(left);
        pcm->samples.push_back(right);
    }
    return pcm;
}

// Gives frame i the value (i + 1) / 1000, so an output sample tells which frame it came from.
// Counting from 1 keeps the first frame distinct from silence.
PcmPtr rampPcm(std::int64_t frames)
{
    auto pcm = std::make_shared<PcmBuffer>();
    for (std::int64_t i = 0; i < frames; ++i) {
        pcm->samples.push_back(float(i + 1) / 1000.0f);
        pcm->samples.push_back(-float(i + 1) / 1000.0f);
    }
    return pcm;
}

// Counts how sounds end: true from the engine goes to finished, false to cut. Keeping two counters
// lets a test prove that an end was reported once and in the right way.
struct EndLog {
    // Written by whichever thread mixes.
    std::atomic<int> finished{0};
    std::atomic<int> cut{0};
    AudioEngine::EndCallback callback()
    {
        return [this](bool done) { ++(done ? finished : cut); };
    }
};

} // namespace

TEST(AudioEngine, TwoSlotsOverlapAndTheShorterEndsFirst)
{
    AudioEngine engine;
    engine.play(0, levelPcm(100, 0.25f, 0.25f));
    engine.play(1, levelPcm(40, 0.125f, -0.125f));
    // Renders 20 frames more than the longer sound. Frames 0 to 39 hold both, left 0.25 + 0.125
    // and right 0.25 - 0.125; frames 40 to 99 hold slot 0 alone, and silence starts at frame 100.
    const auto out = soundtest::render(engine, 120);
    EXPECT_FLOAT_EQ(out[0], 0.375f);
    EXPECT_FLOAT_EQ(out[1], 0.125f);
    EXPECT_FLOAT_EQ(out[39 * 2], 0.375f);
    EXPECT_FLOAT_EQ(out[40 * 2], 0.25f);
    EXPECT_FLOAT_EQ(out[40 * 2 + 1], 0.25f);
    EXPECT_FLOAT_EQ(out[99 * 2], 0.25f);
    EXPECT_FLOAT_EQ(out[100 * 2], 0.0f);
    EXPECT_FALSE(engine.isPlaying(0));
    EXPECT_FALSE(engine.isPlaying(1));
}

TEST(AudioEngine, ReplayOnTheSameSlotRestartsFromTheFirstFrame)
{
    AudioEngine engine;
    EndLog first;
    engine.play(0, rampPcm(1000), first.callback());
    auto out = soundtest::render(engine, 300);
    EXPECT_FLOAT_EQ(out[299 * 2], 0.3f);
    engine.play(0, rampPcm(1000));
    // The cut has to be reported by the time the second play returns, before anything more is
    // rendered.
    EXPECT_EQ(first.cut.load(), 1);
    EXPECT_EQ(first.finished.load(), 0);
    out = soundtest::render(engine, 2);
    EXPECT_FLOAT_EQ(out[0], 0.001f);  // the start again, not frame 301, and no sum of both
    EXPECT_FLOAT_EQ(out[2], 0.002f);
}

TEST(AudioEngine, StoppedSlotIsSilentAndReportsTheCutOnce)
{
    AudioEngine engine;
    EndLog log;
    engine.play(2, levelPcm(1000, 0.5f, 0.5f), log.callback());
    soundtest::render(engine, 10);
    engine.stop(2);
    // The second stop meets a slot that is already silent and must not report another cut.
    engine.stop(2);
    const auto out = soundtest::render(engine, 100);
    for (float s : out)
        ASSERT_EQ(s, 0.0f);
    EXPECT_EQ(log.cut.load(), 1);
    EXPECT_EQ(log.finished.load(), 0);
}

TEST(AudioEngine, CompletionComesWithTheLastFrameExactly)
{
    // The chunks of a row add up to its length, and the last chunk delivers the final frame. In
    // {1, {0, 1}} a request for no frames at all must not end the sound.
    struct Row { std::int64_t frames; std::vector<int> chunks; };
    const Row rows[] = {
        {480, {479, 1}},
        {1000, {333, 333, 333, 1}},
        {1, {0, 1}},
    };
    for (const Row& row : rows) {
        AudioEngine engine;
        EndLog log;
        engine.play(0, levelPcm(row.frames, 0.1f, 0.1f), log.callback());
        std::int64_t rendered = 0;
        for (int chunk : row.chunks) {
            // Checked before each chunk, the last one included: with 480 frames, nothing may be
            // reported after 479.
            EXPECT_EQ(log.finished.load(), 0) << row.frames << " frames, after " << rendered;
            soundtest::render(engine, chunk);
            rendered += chunk;
        }
        EXPECT_EQ(rendered, row.frames);
        EXPECT_EQ(log.finished.load(), 1) << row.frames;
        soundtest::render(engine, 100);
        EXPECT_EQ(log.finished.load(), 1) << "only once";
        EXPECT_EQ(log.cut.load(), 0);
    }
}

TEST(AudioEngine, LoudMixIsLimitedBelowFullScaleAndQuietSoundsPassUntouched)
{
    AudioEngine engine;
    // Five full-scale square waves in phase: a plain sum would reach 5.
    for (int v = 0; v < AudioEngine::kVoiceCount; ++v) {
        auto pcm = std::make_shared<PcmBuffer>();
        for (int i = 0; i < 48000; ++i) {
            // Integer division flips the sign after each 50 frames. All voices share the phase, so
            // their peaks add up instead of cancelling.
            const float s = (i / 50) % 2 ? 1.0f : -1.0f;
            pcm->samples.push_back(s);
            pcm->samples.push_back(-s);
        }
        engine.play(v, pcm);
    }
    const auto loud = soundtest::render(engine, 48000);
    float peak = 0.0f;
    for (float s : loud)
        peak = std::max(peak, std::fabs(s));
    EXPECT_LE(peak, AudioEngine::kCeiling);
    EXPECT_GT(peak, 0.9f) << "the limiter should not crush the level";

    // A new engine, so no gain reduction is left over from the loud part. The sums, 0.6 and -0.4,
    // stay under the ceiling and have to come out unscaled.
    AudioEngine quiet;
    quiet.play(0, levelPcm(1000, 0.3f, -0.2f));
    quiet.play(1, levelPcm(1000, 0.3f, -0.2f));
    const auto out = soundtest::render(quiet, 1000);
    for (int f = 0; f < 1000; ++f) {
        ASSERT_FLOAT_EQ(out[std::size_t(f) * 2], 0.6f);
        ASSERT_FLOAT_EQ(out[std::size_t(f) * 2 + 1], -0.4f);
    }
}

TEST(AudioEngine, GainRecoversAfterALoudPassage)
{
    AudioEngine engine;
    engine.play(0, levelPcm(4800, 1.0f, 1.0f));
    engine.play(1, levelPcm(4800, 1.0f, 1.0f));
    // Two full-scale sounds add up to 2, which forces the gain down, and rendering 4800 frames
    // plays both to their end. The 0.5 that follows needs no limiting, so a lower first sample can
    // only come from gain that has not recovered yet.
    soundtest::render(engine, 4800);
    engine.play(0, levelPcm(48000, 0.5f, 0.5f));
    const auto out = soundtest::render(engine, 48000);
    EXPECT_LT(out[0], 0.5f);                    // still recovering right after
    EXPECT_NEAR(out[47999 * 2], 0.5f, 1e-4f);  // back to unity a second later
}

TEST(AudioEngine, EveryOutputKeepsTime)
{
    // With or without a sound card the engine keeps time, so synchronous sounds end.
    // This waits for real buffers: it proves the output runs, it measures nothing.
    for (auto open : {&AudioEngine::openDefault, &AudioEngine::openSilentClock}) {
        auto engine = open(AudioEngine::kIdleStopMs);
        ASSERT_TRUE(engine);
        EXPECT_NE(engine->output(), AudioEngine::Output::None);
        EndLog log;
        // Three buffers long, so the output has to keep asking for data and not just fetch a first
        // buffer.
        engine->play(0, levelPcm(AudioEngine::kBufferFrames * 3, 0.1f, 0.1f), log.callback());
        QElapsedTimer timer;
        timer.start();
        // The loop also ends after five seconds without a result; the check behind it tells the
        // two cases apart.
        while (log.finished == 0 && timer.elapsed() < 5000)
            QThread::msleep(5);
        EXPECT_EQ(log.finished.load(), 1) << int(engine->output());
    }
}

TEST(AudioEngine, SilenceStopsTheOutputAndTheNextSoundStartsIt)
{
    // Idle costs nothing: the output stops after a moment of silence, and a sound
    // played then (or before the device is even chosen) still plays to its end.
    // Waits for real buffers with generous limits; it measures nothing.
    for (auto open : {&AudioEngine::openDefault, &AudioEngine::openSilentClock}) {
        // Takes the place of kIdleStopMs, which the test above passes here, to set the idle time
        // for this test.
        auto engine = open(50);
        EndLog log;
        engine->play(0, levelPcm(AudioEngine::kBufferFrames * 2, 0.1f, 0.1f), log.callback());
        const auto waitFor = [](const std::function<bool()>& done) {
            QElapsedTimer timer;
            timer.start();
            while (!done() && timer.elapsed() < 5000)
                QThread::msleep(5);
            // Asks once more, so a condition that came true during the last sleep still counts.
            return done();
        };
        SCOPED_TRACE(int(engine->output()));
        // Fatal, since waiting for the output to stop means little if the first sound never ended.
        ASSERT_TRUE(waitFor([&] { return log.finished == 1; }));
        ASSERT_TRUE(waitFor([&] { return !engine->outputRunning(); })) << "the output goes on in silence";
        engine->play(1, levelPcm(AudioEngine::kBufferFrames * 2, 0.1f, 0.1f), log.callback());
        // Both sounds report to the same log, so 2 means that the second one has ended as well.
        EXPECT_TRUE(waitFor([&] { return log.finished == 2; })) << "the next sound did not play";
        EXPECT_TRUE(waitFor([&] { return !engine->outputRunning(); }));
    }
}

TEST(AudioEngine, AppendedSoundsFollowWithoutAGapAndEndOnce)
{
    AudioEngine engine;
    EndLog log;
    engine.play(AudioEngine::kSpeechVoice, levelPcm(100, 0.25f, 0.25f), log.callback());
    engine.append(AudioEngine::kSpeechVoice, levelPcm(30, 0.5f, 0.5f));
    engine.append(AudioEngine::kSpeechVoice, levelPcm(20, 0.125f, 0.125f));
    // The queue holds 100 + 30 + 20 = 150 frames, so this stops 20 frames into the second sound.
    // The first has ended by then, but its callback has to wait for the whole chain.
    const auto out = soundtest::render(engine, 120);  // crosses the first join inside one buffer
    EXPECT_FLOAT_EQ(out[99 * 2], 0.25f);
    EXPECT_FLOAT_EQ(out[100 * 2], 0.5f);
    EXPECT_FLOAT_EQ(out[119 * 2], 0.5f);
    EXPECT_TRUE(engine.isPlaying(AudioEngine::kSpeechVoice));
    EXPECT_EQ(log.finished, 0);
    // Picks up in the middle: 10 more frames of the second sound, 20 of the third, then silence
    // from frame 30.
    const auto rest = soundtest::render(engine, 40);
    EXPECT_FLOAT_EQ(rest[9 * 2], 0.5f);
    EXPECT_FLOAT_EQ(rest[10 * 2], 0.125f);
    EXPECT_FLOAT_EQ(rest[29 * 2], 0.125f);
    EXPECT_FLOAT_EQ(rest[30 * 2], 0.0f);
    EXPECT_FALSE(engine.isPlaying(AudioEngine::kSpeechVoice));
    EXPECT_EQ(log.finished, 1);

    // Appended to a silent voice it starts, with an end callback of its own; appended
    // behind it, the first one's callback tells the end of both.
    EndLog again, dropped;
    // append returns true when it starts a silent voice and false when it queues behind a playing
    // one. In the second case the callback handed over is not used.
    EXPECT_TRUE(engine.append(AudioEngine::kSpeechVoice, levelPcm(10, 0.25f, 0.25f), again.callback()));
    EXPECT_TRUE(engine.isPlaying(AudioEngine::kSpeechVoice));
    EXPECT_FALSE(engine.append(AudioEngine::kSpeechVoice, levelPcm(10, 0.25f, 0.25f), dropped.callback()));
    // 15 of the 20 queued frames: past the end of the first sound at 10, yet neither callback may
    // have come.
    soundtest::render(engine, 15);
    EXPECT_EQ(again.finished + again.cut, 0);
    soundtest::render(engine, 10);
    EXPECT_EQ(again.finished, 1);
    EXPECT_EQ(dropped.finished + dropped.cut, 0);

    // A stop or a new play drops what was queued.
    engine.append(AudioEngine::kSpeechVoice, levelPcm(10, 0.25f, 0.25f));
    engine.append(AudioEngine::kSpeechVoice, levelPcm(10, 0.25f, 0.25f));
    engine.stop(AudioEngine::kSpeechVoice);
    // Just 10 frames at a level of its own, so a leftover from the queue would be heard as 0.25 at
    // frame 10.
    engine.play(AudioEngine::kSpeechVoice, levelPcm(10, 0.125f, 0.125f));
    const auto after = soundtest::render(engine, 30);
    EXPECT_FLOAT_EQ(after[9 * 2], 0.125f);
    EXPECT_FLOAT_EQ(after[10 * 2], 0.0f);
}
