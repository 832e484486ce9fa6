#include "record/MediaEncoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#include "record/MediaEncoderBackend.h"

// The encoder itself lives in a module loaded at the first recording (see
// MediaEncoderBackend.h): beside the executable, in the installed library
// folder, or in the build folder.
struct MediaEncoder::Impl {
    QLibrary module;
    std::unique_ptr<MediaEncoderBackend> backend;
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
    return d && d->backend ? d->backend->framesWritten() : 0;
}

bool MediaEncoder::open(const Settings& settings)
{
    d = std::make_unique<Impl>();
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
    const bool ok = d->backend->open(settings);
    error_ = d->backend->errorString();
    return ok;
}

bool MediaEncoder::addFrame(const QImage& frame)
{
    if (!d || !d->backend)
        return false;
    const bool ok = d->backend->addFrame(frame);
    error_ = d->backend->errorString();
    return ok;
}

bool MediaEncoder::addAudio(const float* samples, int frames)
{
    if (!d || !d->backend)
        return false;
    const bool ok = d->backend->addAudio(samples, frames);
    error_ = d->backend->errorString();
    return ok;
}

bool MediaEncoder::finish()
{
    if (!d || !d->backend)
        return false;
    const bool ok = d->backend->finish();
    error_ = d->backend->errorString();
    return ok;
}
