#pragma once
// Writes frames and the mixer's sound into a video file with FFmpeg's libraries:
// VP9 + Opus in WebM, H.264 + AAC in MP4, animated GIF, animated PNG.
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class MediaEncoder {
public:
    enum class Container { WebM, Mp4, Gif, Apng };

    // By the file name's extension (.webm, .mp4, .gif, .png / .apng); none for others.
    static std::optional<Container> containerFor(const QString& path);
    static bool hasAudio(Container c) { return c == Container::WebM || c == Container::Mp4; }

    struct Settings {
        QString path;
        Container container = Container::WebM;
        int width = 0;
        int height = 0;
        int fps = 30;
        bool audio = true;        // only WebM and MP4 carry sound
        int threads = 0;          // encoder threads; 0: a few, as the machine has
        // The GIF palette, up to 256 colours (see GifPalette); empty: made from the first frame.
        QList<QRgb> palette;
    };

    MediaEncoder();
    ~MediaEncoder();
    MediaEncoder(const MediaEncoder&) = delete;
    MediaEncoder& operator=(const MediaEncoder&) = delete;

    bool open(const Settings& settings);
    // The next frame, shown for 1/fps s; any size is scaled to the video's (it should match).
    bool addFrame(const QImage& frame);
    // Interleaved stereo float at 48 kHz; ignored when the file has no sound.
    bool addAudio(const float* samples, int frames);
    // Flushes the encoders and writes the trailer. A file not finished is removed.
    bool finish();

    QString errorString() const { return error_; }
    std::int64_t framesWritten() const;

    static constexpr int kSampleRate = 48000;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QString error_;
};
