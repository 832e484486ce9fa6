// Sound figures: click to first sample, decoding, and speech start-up.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>

#include "sound/AudioEngine.h"
#include "sound/OpenJTalkEngine.h"
#include "sound/SampleSounds.h"
#include "sound/SoundDecoder.h"
#include "sound/mdlSndAPI.h"

namespace {

QString samplePath(const char* name)
{
    return QStringLiteral(FD_SOURCE_DIR "/samples/sounds/") + QString::fromUtf8(name);
}

bool firstSampleIn(const std::vector<float>& out)
{
    for (float s : out)
        if (s != 0.0f)
            return true;
    return false;
}

// From the click (SndPlay) to the first sound sample leaving the mixer. The
// device adds at most one buffer on top (reported as buffer_ms).
void BM_ClickToFirstSample(benchmark::State& state)
{
    AudioEngine engine;
    mdlSndAPI snd(QStringLiteral("FD-630"), engine);
    std::vector<float> out(std::size_t(AudioEngine::kBufferFrames) * 2);
    const QString step = samplePath("step.wav");
    for (auto _ : state) {
        snd.SndPlay(step, QStringLiteral("S2"), 0, 0);
        engine.render(out.data(), AudioEngine::kBufferFrames);
        if (!firstSampleIn(out))
            state.SkipWithError("no sound in the first buffer");
    }
    state.counters["buffer_ms"] = 1000.0 * AudioEngine::kBufferFrames / AudioEngine::kSampleRate;
}
BENCHMARK(BM_ClickToFirstSample)->Unit(benchmark::kMillisecond);

void BM_DecodeWav2s(benchmark::State& state)
{
    QTemporaryDir dir;
    const int rate = int(state.range(0));
    const QString file = dir.filePath(QStringLiteral("two-seconds.wav"));
    SampleSounds::writeWav(file, SampleSounds::tone(659.25, 2.0, rate), rate);
    for (auto _ : state) {
        PcmPtr pcm = SoundDecoder::decodeSndfile(file);
        benchmark::DoNotOptimize(pcm);
    }
}
BENCHMARK(BM_DecodeWav2s)->Arg(48000)->Arg(44100)->Unit(benchmark::kMillisecond);

void BM_DecodeMidiChime(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("chime.mid"));
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(SampleSounds::chimeMidi());
    out.close();
    SoundDecoder decoder;
    decoder.decode(file, SoundDeviceType::Sequencer);  // the sound font loads once per run
    for (auto _ : state) {
        PcmPtr pcm = decoder.decode(file, SoundDeviceType::Sequencer);
        benchmark::DoNotOptimize(pcm);
    }
}
BENCHMARK(BM_DecodeMidiChime)->Unit(benchmark::kMillisecond);

void BM_DecodeMp3Chime(benchmark::State& state)
{
    const QString file = samplePath("chime.mp3");
    for (auto _ : state) {
        PcmPtr pcm = SoundDecoder::decodeSndfile(file);
        benchmark::DoNotOptimize(pcm);
    }
}
BENCHMARK(BM_DecodeMp3Chime)->Unit(benchmark::kMillisecond);

// Open JTalk with its settings, run and cache folders in dir; nullptr, and the
// benchmark skipped, when it is not installed.
std::unique_ptr<OpenJTalkEngine> openJTalk(benchmark::State& state, AudioEngine& engine, const QTemporaryDir& dir)
{
    auto speech = OpenJTalkEngine::create(engine, dir.path(), QStringLiteral("FD-630"),
                                          {dir.filePath(QStringLiteral("run")), dir.filePath(QStringLiteral("cache"))});
    if (!speech)
        state.SkipWithError("open_jtalk, its dictionary or a voice is not installed");
    return speech;
}

// Text handed to Open JTalk until its first sample is on the speech voice, nothing cached:
// only the first sentence is waited for.
void BM_OpenJTalkTextToFirstSample(benchmark::State& state)
{
    QTemporaryDir dir;
    AudioEngine engine;
    auto speech = openJTalk(state, engine, dir);
    if (!speech)
        return;
    int round = 0;
    for (auto _ : state) {
        // About three seconds of speech, new each time so that nothing comes from the cache.
        const QString text = QStringLiteral("次は市役所前%1番です。お降りの方はお知らせください。").arg(++round);
        bool started = false;
        const auto connection = QObject::connect(speech.get(), &OpenJTalkEngine::speechStarted, [&](qint64 frames) {
            started = true;
            state.counters["first_line_s"] = double(frames) / AudioEngine::kSampleRate;
        });
        QElapsedTimer timer;
        timer.start();
        speech->speak(text);
        while (!started && timer.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(200);
        }
        QObject::disconnect(connection);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!started)
            state.SkipWithError("no speech came");
    }
    speech->stop();
}
BENCHMARK(BM_OpenJTalkTextToFirstSample)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// "送り" after the route was set: its announcements were synthesised in the background,
// so the press finds the first sample ready (goal: at most 100 ms). The 10 s greeting of
// the samples' route 1 is the longest.
void BM_PreparedAnnouncementToFirstSample(benchmark::State& state)
{
    QTemporaryDir dir;
    AudioEngine engine;
    auto speech = openJTalk(state, engine, dir);
    if (!speech)
        return;
    const QStringList route{
        QStringLiteral("ご乗車ありがとうございます。このバスは、中央病院、県庁前を経由する、車庫前行きです。"
                       "整理券をお取りください。"),
        QStringLiteral("次は、本町二丁目です。おおりのかたは、お近くのボタンでお知らせください。")};
    speech->prepare(route);
    QElapsedTimer wait;
    wait.start();
    while (!speech->prefetchIdle() && wait.elapsed() < 60000)
        QThread::msleep(10);
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        speech->speak(route[i++ % route.size()]);
        const bool playing = engine.isPlaying(AudioEngine::kSpeechVoice);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!playing)
            state.SkipWithError("the announcement was not ready");
    }
    speech->stop();
}
BENCHMARK(BM_PreparedAnnouncementToFirstSample)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
