#include "record/LiveRecorder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

#include "core/SafeFile.h"
#include "record/MediaEncoder.h"
#include "sound/AudioEngine.h"

namespace {

constexpr int kLiveSamplesPerMs = AudioEngine::kSampleRate / 1000;
// The mixer's buffers come a little unevenly; within this of the clock a buffer
// follows the one before without a gap.
constexpr std::int64_t kSoundSlack = 20 * kLiveSamplesPerMs;
// With nothing heard for this long, the output has stopped for silence: the
// sound track is filled with silence up to then.
constexpr std::int64_t kQuietFill = 100 * kLiveSamplesPerMs;
// Speech that pauses between the lines of one announcement (the next line still
// being synthesised) for less than this stays one cue.
constexpr std::int64_t kCuePauseMs = 1500;

} // namespace

LiveRecorder::LiveRecorder(std::function<QImage()> picture, AudioEngine& mixer, QObject* parent)
    : QObject(parent), picture_(std::move(picture)), mixer_(mixer)
{
    clock_ = [steady = std::make_shared<QElapsedTimer>()] {
        if (!steady->isValid())
            steady->start();
        return steady->nsecsElapsed() / 1000;
    };
    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &LiveRecorder::tick);
}

LiveRecorder::~LiveRecorder()
{
    if (running_)
        stop();
}

bool LiveRecorder::start(const QString& path, int fps)
{
    if (running_) {
        error_ = QStringLiteral("a recording is already running");
        return false;
    }
    error_.clear();
    path_ = path;
    const std::optional<MediaEncoder::Container> container = MediaEncoder::containerFor(path);
    if (!container) {
        error_ = QStringLiteral("%1: the file name must end in .webm, .mp4, .gif or .png").arg(path);
        return false;
    }
    const QImage first = picture_ ? picture_() : QImage();
    if (first.isNull()) {
        error_ = QStringLiteral("nothing to record");
        return false;
    }
    MediaEncoder::Settings s;
    s.path = path;
    s.container = *container;
    s.width = first.width();
    s.height = first.height();
    s.fps = fps;
    s.audio = MediaEncoder::hasAudio(*container);
    encoder_ = std::make_unique<MediaEncoder>();
    if (!encoder_->open(s)) {
        error_ = encoder_->errorString();
        encoder_.reset();
        return false;
    }
    fps_ = fps;
    withSound_ = s.audio;
    framesQueued_ = 0;
    cues_.clear();
    speaking_ = false;
    finishing_ = false;
    workerError_.clear();
    {
        std::lock_guard lock(soundMutex_);
        heard_.clear();
        samplesPlaced_ = 0;
    }
    startUs_ = clock_();
    running_ = true;
    if (withSound_)
        mixer_.setTap([this](const float* samples, int frames) { hear(samples, frames); });
    worker_ = std::thread([this] { work(); });
    tick();
    timer_->start(1000 / fps);
    Q_EMIT recordingChanged(true);
    return true;
}

std::int64_t LiveRecorder::nowSample() const
{
    return (clock_() - startUs_) * AudioEngine::kSampleRate / 1000000;
}

// The sound track follows the video's clock sample for sample: a buffer goes where
// the clock stood when it was mixed. A gap (the output stopped for silence, or a
// late buffer) becomes silence; a track ahead of the clock loses silent samples.
void LiveRecorder::hear(const float* samples, int frames)
{
    const std::int64_t now = nowSample();
    std::lock_guard lock(soundMutex_);
    const std::int64_t at = now;   // where this buffer's first sample belongs: it plays from about now
    if (at > samplesPlaced_ + kSoundSlack) {
        heard_.resize(heard_.size() + std::size_t(at - samplesPlaced_) * AudioEngine::kChannels, 0.0f);
        samplesPlaced_ = at;
    }
    int skip = 0;
    if (samplesPlaced_ > at + kSoundSlack) {
        const bool silent = std::all_of(samples, samples + std::ptrdiff_t(frames) * AudioEngine::kChannels,
                                        [](float v) { return v == 0.0f; });
        if (silent)
            skip = int(std::min<std::int64_t>(frames, samplesPlaced_ - at));
    }
    heard_.insert(heard_.end(), samples + std::ptrdiff_t(skip) * AudioEngine::kChannels,
                  samples + std::ptrdiff_t(frames) * AudioEngine::kChannels);
    samplesPlaced_ += frames - skip;
}

void LiveRecorder::fillSilenceTo(std::int64_t sample)
{
    std::lock_guard lock(soundMutex_);
    if (sample > samplesPlaced_) {
        heard_.resize(heard_.size() + std::size_t(sample - samplesPlaced_) * AudioEngine::kChannels, 0.0f);
        samplesPlaced_ = sample;
    }
}

void LiveRecorder::push(Job job)
{
    {
        std::lock_guard lock(jobMutex_);
        jobs_.push_back(std::move(job));
    }
    jobReady_.notify_one();
}

void LiveRecorder::tick()
{
    if (!running_)
        return;
    bool broken = false;
    {
        std::lock_guard lock(jobMutex_);
        broken = !workerError_.isEmpty();
    }
    if (broken) {
        stop();
        Q_EMIT failed(error_);
        return;
    }
    const std::int64_t elapsed = elapsedMs();
    hearSpeech(elapsed);
    if (withSound_) {
        fillSilenceTo(nowSample() - kQuietFill);
        Job sound;
        {
            std::lock_guard lock(soundMutex_);
            sound.sound.swap(heard_);
        }
        if (!sound.sound.empty())
            push(std::move(sound));
    }
    // One picture for every frame time passed; a late tick repeats it.
    const std::int64_t due = elapsed * fps_ / 1000 + 1;
    if (framesQueued_ < due) {
        const QImage picture = picture_();
        for (; framesQueued_ < due; ++framesQueued_)
            push({picture, {}});
    }
}

QString LiveRecorder::subtitlesFor(const QString& videoPath)
{
    const QFileInfo info(videoPath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".srt"));
}

// A cue from the frame the announcement is first heard to the first frame it is not.
void LiveRecorder::hearSpeech(std::int64_t ms)
{
    if (!spoken_)
        return;
    const std::optional<QString> text = spoken_();
    if (!text) {
        if (speaking_)
            cues_.back().endMs = ms;
        speaking_ = false;
        return;
    }
    if (speaking_ && cues_.back().text == *text) {
        cues_.back().endMs = ms;
        return;
    }
    if (!speaking_ && !cues_.empty() && cues_.back().text == *text && ms - cues_.back().endMs < kCuePauseMs) {
        cues_.back().endMs = ms;   // the next line of the same announcement
        speaking_ = true;
        return;
    }
    if (speaking_)
        cues_.back().endMs = ms;   // cut off by the next announcement
    cues_.push_back({ms, ms, *text});
    speaking_ = true;
}

std::vector<SubtitleCue> LiveRecorder::cues() const
{
    std::vector<SubtitleCue> all = cues_;
    if (speaking_ && running_)
        all.back().endMs = elapsedMs();
    std::erase_if(all, [](const SubtitleCue& c) { return c.endMs <= c.startMs; });
    return all;
}

void LiveRecorder::work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(jobMutex_);
            jobReady_.wait(lock, [this] { return !jobs_.empty() || finishing_; });
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        bool ok = true;
        if (!job.sound.empty())
            ok = encoder_->addAudio(job.sound.data(), int(job.sound.size() / AudioEngine::kChannels));
        if (ok && !job.frame.isNull())
            ok = encoder_->addFrame(job.frame);
        if (!ok) {
            std::lock_guard lock(jobMutex_);
            workerError_ = encoder_->errorString();
            jobs_.clear();
            return;
        }
    }
}

bool LiveRecorder::stop()
{
    if (!running_)
        return false;
    timer_->stop();
    mixer_.setTap({});
    if (withSound_) {
        // The sound track as long as the video.
        fillSilenceTo(framesQueued_ * AudioEngine::kSampleRate / fps_);
        Job sound;
        {
            std::lock_guard lock(soundMutex_);
            sound.sound.swap(heard_);
        }
        if (!sound.sound.empty())
            push(std::move(sound));
    }
    running_ = false;
    {
        std::lock_guard lock(jobMutex_);
        finishing_ = true;
    }
    jobReady_.notify_one();
    worker_.join();
    bool ok = workerError_.isEmpty();
    if (ok)
        ok = encoder_->finish();
    error_ = ok ? QString() : (workerError_.isEmpty() ? encoder_->errorString() : workerError_);
    encoder_.reset();
    // The subtitles beside the video, ending where it ends.
    if (ok && spoken_) {
        const std::int64_t endMs = framesQueued_ * 1000 / fps_;
        if (speaking_)
            cues_.back().endMs = endMs;
        speaking_ = false;
        std::vector<SubtitleCue> heard = cues_;
        for (SubtitleCue& c : heard)
            c.endMs = std::min<qint64>(c.endMs, endMs);
        std::erase_if(heard, [](const SubtitleCue& c) { return c.endMs <= c.startMs; });
        SafeFile::Error error;
        if (!SafeFile::write(subtitlesFor(path_), SubtitleFile::write(SubtitleFile::Format::SubRip, heard), &error)) {
            ok = false;
            error_ = error.text();
        }
    }
    Q_EMIT recordingChanged(false);
    return ok;
}
