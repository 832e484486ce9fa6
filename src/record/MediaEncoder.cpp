#include "record/MediaEncoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/SafeFile.h"
#include "record/MediaEncoderBackend.h"

// The encoder itself lives in a module loaded at the first recording (see
// MediaEncoderBackend.h): beside the executable, in the installed library
// folder, or in the build folder. It writes a temporary file beside the target.
//
// The module's work (colour conversion, encoding, writing) runs on a thread of
// its own, in the order the frames, sound and cues were handed in, so the caller
// makes the next picture meanwhile; the bytes are those of the same calls made
// one after the other. A few jobs wait at most, which bounds the memory.
struct MediaEncoder::Impl {
    struct Job {
        enum class Kind { Frame, Audio, Subtitle } kind = Kind::Frame;
        QImage frame;
        std::vector<float> samples;
        qint64 startMs = 0, endMs = 0;
        QString text;
    };
    static constexpr std::size_t kMaxWaiting = 16;

    QLibrary module;
    std::unique_ptr<MediaEncoderBackend> backend;
    QString target;
    QString temporary;
    bool placed = false;

    std::thread worker;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> jobs;
    bool busy = false;        // the worker holds a job
    bool closing = false;
    QString failure;          // the module's error; no job runs after it
    std::atomic<std::int64_t> frames{0};

    void start()
    {
        worker = std::thread([this] { work(); });
    }

    void work()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return !jobs.empty() || closing; });
                if (jobs.empty())
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
                busy = true;
            }
            changed.notify_all();
            bool ok = true;
            switch (job.kind) {
            case Job::Kind::Frame:
                ok = backend->addFrame(job.frame);
                if (ok)
                    ++frames;
                break;
            case Job::Kind::Audio:
                ok = backend->addAudio(job.samples.data(), int(job.samples.size() / 2));
                break;
            case Job::Kind::Subtitle:
                ok = backend->addSubtitle(job.startMs, job.endMs, job.text);
                break;
            }
            std::lock_guard lock(mutex);
            busy = false;
            if (!ok) {
                failure = backend->errorString();
                if (failure.isEmpty())
                    failure = QStringLiteral("the encoder failed");
                jobs.clear();
            }
            changed.notify_all();
        }
    }

    // False with the module's error once a job has failed.
    bool push(Job job, QString* error)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return jobs.size() < kMaxWaiting || !failure.isEmpty(); });
        if (!failure.isEmpty()) {
            *error = failure;
            return false;
        }
        // Sound comes in short pieces: those in a row are one job, so the worker
        // is woken once for them.
        if (job.kind == Job::Kind::Audio && !jobs.empty() && jobs.back().kind == Job::Kind::Audio) {
            jobs.back().samples.insert(jobs.back().samples.end(), job.samples.begin(), job.samples.end());
            return true;
        }
        jobs.push_back(std::move(job));
        lock.unlock();
        changed.notify_all();
        return true;
    }

    // Every job handed in is done (or one failed: its error).
    QString drain()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return (jobs.empty() && !busy) || !failure.isEmpty(); });
        return failure;
    }

    void stop()
    {
        {
            std::lock_guard lock(mutex);
            jobs.clear();
            closing = true;
        }
        changed.notify_all();
        if (worker.joinable())
            worker.join();
    }

    ~Impl()
    {
        stop();
        backend.reset();   // closes (and removes) what it wrote
        if (!placed && !temporary.isEmpty())
            QFile::remove(temporary);
    }
};

namespace {

QStringList moduleCandidates()
{
    const QString name = QStringLiteral("libfd_media.so");
    QStringList places;
    if (QCoreApplication::instance()) {
        const QDir here(QCoreApplication::applicationDirPath());
        places << here.filePath(name);
#ifdef FD_MEDIA_INSTALL_DIR
        places << QDir(here.filePath(QStringLiteral(".."))).filePath(QStringLiteral(FD_MEDIA_INSTALL_DIR "/") + name);
#endif
    }
#ifdef FD_MEDIA_BUILD_DIR
    places << QStringLiteral(FD_MEDIA_BUILD_DIR "/") + name;
#endif
    return places;
}

} // namespace

namespace {

QString systemReason(int errnum)
{
    return QString::fromLocal8Bit(std::strerror(errnum));
}

// The written file made durable and put in place of the target, which keeps its
// permissions; a symbolic link stays a link to the new file.
QString placeFile(const QString& temporary, const QString& target)
{
    const QByteArray from = QFile::encodeName(temporary);
    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return systemReason(errno);
    const QFileInfo info(target);
    const QString real = info.isSymLink() && !info.symLinkTarget().isEmpty() ? info.symLinkTarget() : target;
    const QByteArray to = QFile::encodeName(real);
    struct stat old {};
    if (::stat(to.constData(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    const int synced = ::fsync(fd);
    const int syncError = errno;
    ::close(fd);
    if (synced != 0)
        return systemReason(syncError);
    if (::rename(from.constData(), to.constData()) != 0)
        return systemReason(errno);
    const int folder = ::open(QFile::encodeName(QFileInfo(real).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

} // namespace

MediaEncoder::MediaEncoder() = default;
MediaEncoder::~MediaEncoder() = default;

std::optional<MediaEncoder::Container> MediaEncoder::containerFor(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == u"webm")
        return Container::WebM;
    if (ext == u"mp4")
        return Container::Mp4;
    if (ext == u"gif")
        return Container::Gif;
    if (ext == u"png" || ext == u"apng")
        return Container::Apng;
    return std::nullopt;
}

std::int64_t MediaEncoder::framesWritten() const
{
    return d ? d->frames.load() : 0;
}

bool MediaEncoder::failed(const QString& why)
{
    error_ = why.isEmpty() ? QString() : d->target + QStringLiteral(": ") + why;
    return false;
}

bool MediaEncoder::open(const Settings& settings)
{
    d = std::make_unique<Impl>();
    d->target = settings.path;
    QStringList tried;
    for (const QString& path : moduleCandidates()) {
        if (!QFileInfo::exists(path))
            continue;
        d->module.setFileName(path);
        using Create = MediaEncoderBackend* (*)();
        if (auto create = reinterpret_cast<Create>(d->module.resolve(FD_MEDIA_CREATE_ENCODER))) {
            d->backend.reset(create());
            break;
        }
        tried << d->module.errorString();
    }
    if (!d->backend) {
        error_ = tried.isEmpty() ? QStringLiteral("the encoder module libfd_media.so is not installed")
                                 : QStringLiteral("the encoder module does not load: %1").arg(tried.join(u"; "));
        return false;
    }
    if (!QFileInfo(settings.path).absoluteDir().exists())
        return failed(QStringLiteral("cannot write: the folder does not exist"));
    SafeFile::removeStale(settings.path);
    Settings inside = settings;
    inside.path = d->temporary = SafeFile::temporaryName(settings.path);
    QFile::remove(d->temporary);   // a leftover of an earlier process with this pid
    if (inside.threads <= 0)
        inside.threads = defaultThreads(settings.width, settings.height);
    if (!d->backend->open(inside))
        return failed(d->backend->errorString());
    d->start();
    error_.clear();
    return true;
}

bool MediaEncoder::addFrame(const QImage& frame)
{
    if (!d || !d->backend || !d->worker.joinable())
        return false;
    Impl::Job job;
    job.frame = frame;   // shared, not copied: the caller makes a new picture for a change
    QString error;
    return d->push(std::move(job), &error) || failed(error);
}

bool MediaEncoder::addAudio(const float* samples, int frames)
{
    if (!d || !d->backend || !d->worker.joinable())
        return false;
    if (frames <= 0)
        return true;
    Impl::Job job;
    job.kind = Impl::Job::Kind::Audio;
    job.samples.assign(samples, samples + std::ptrdiff_t(frames) * 2);
    QString error;
    return d->push(std::move(job), &error) || failed(error);
}

bool MediaEncoder::addSubtitle(qint64 startMs, qint64 endMs, const QString& text)
{
    if (!d || !d->backend || !d->worker.joinable())
        return false;
    Impl::Job job;
    job.kind = Impl::Job::Kind::Subtitle;
    job.startMs = startMs;
    job.endMs = endMs;
    job.text = text;
    QString error;
    return d->push(std::move(job), &error) || failed(error);
}

bool MediaEncoder::finish()
{
    if (!d || !d->backend || d->placed || !d->worker.joinable())
        return false;
    const QString error = d->drain();
    d->stop();
    if (!error.isEmpty())
        return failed(error);
    if (!d->backend->finish())
        return failed(d->backend->errorString());
    if (const QString e = placeFile(d->temporary, d->target); !e.isEmpty())
        return failed(e);
    d->placed = true;
    return true;
}
