#pragma once
// What MediaEncoder forwards to: the FFmpeg encoder, built as a module of its
// own (libfd_media.so) and loaded when the first recording starts.
#include <QImage>
#include <QString>
#include <cstdint>

#include "record/MediaEncoder.h"

class MediaEncoderBackend {
public:
    virtual ~MediaEncoderBackend() = default;
    virtual bool open(const MediaEncoder::Settings& settings) = 0;
    virtual bool addFrame(const QImage& frame) = 0;
    virtual bool addAudio(const float* samples, int frames) = 0;
    virtual bool addSubtitle(qint64 startMs, qint64 endMs, const QString& text) = 0;
    virtual bool finish() = 0;
    virtual QString errorString() const = 0;
    virtual std::int64_t framesWritten() const = 0;
};

// The module's one entry point.
#define FD_MEDIA_CREATE_ENCODER "fd_media_create_encoder"
extern "C" MediaEncoderBackend* fd_media_create_encoder();
