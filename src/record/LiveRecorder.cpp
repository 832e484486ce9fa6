#include "record/LiveRecorder.h"

#include <QTimer>

#include "record/MediaEncoder.h"
#include "sound/AudioEngine.h"

namespace {

constexpr int kLiveSamplesPerMs = AudioEngine::kSampleRate / 1000;
// The mixer may pause when nothing plays; past this much missing sound the gap is
// filled with silence, so picture and sound stay together.
constexpr std::int64_t kMaxSoundLagMs = 200;

} // namespace

LiveRecorder::LiveRecorder(std::function<QImage()> picture, AudioEngine& mixer, QObject* parent)
    : QObject(parent), picture_(std::move(picture)), mixer_(mixer)
{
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
    s.threads = 2;
    encoder_ = std::make_unique<MediaEncoder>();
    if (!encoder_->open(s)) {
        error_ = encoder_->errorString();
        encoder_.reset();
        return false;
    }
    path_ = path;
    fps_ = fps;
    withSound_ = s.audio;
    framesQueued_ = 0;
    samplesQueued_ = 0;
    finishing_ = false;
    workerError_.clear();
    {
        std::lock_guard lock(soundMutex_);
        heard_.clear();
    }
    if (withSound_)
        mixer_.setTap([this](const float* samples, int frames) {
            std::lock_guard lock(soundMutex_);
            heard_.insert(heard_.end(), samples, samples + std::ptrdiff_t(frames) * AudioEngine::kChannels);
        });
    worker_ = std::thread([this] { work(); });
    running_ = true;
    clock_.start();
    tick();
    timer_->start(1000 / fps);
    Q_EMIT recordingChanged(true);
    return true;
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
    const qint64 elapsed = clock_.elapsed();
    if (withSound_) {
        Job sound;
        {
            std::lock_guard lock(soundMutex_);
            sound.sound.swap(heard_);
        }
        samplesQueued_ += std::int64_t(sound.sound.size() / AudioEngine::kChannels);
        const std::int64_t expected = elapsed * kLiveSamplesPerMs;
        if (samplesQueued_ < expected - kMaxSoundLagMs * kLiveSamplesPerMs) {
            const std::int64_t gap = expected - samplesQueued_;
            sound.sound.resize(sound.sound.size() + std::size_t(gap) * AudioEngine::kChannels, 0.0f);
            samplesQueued_ += gap;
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
    running_ = false;
    mixer_.setTap({});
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
    Q_EMIT recordingChanged(false);
    return ok;
}
