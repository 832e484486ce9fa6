#pragma once
// Writes frames and the mixer's sound into a video file with FFmpeg's libraries:
// VP9 + Opus in WebM, H.264 + AAC in MP4, animated GIF, animated PNG.
#include <QImage>
#include <QSize>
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

    // How the colour of a video (WebM, MP4) is kept: 4:2:0, what every player
    // plays, or one colour a pixel (4:4:4), which browsers and phones do not play.
    enum class Chroma { Subsampled, Full };
    static bool isVideo(Container c) { return c == Container::WebM || c == Container::Mp4; }
    // The picture size in the file: 4:2:0 needs even sizes, so an odd one gains a
    // column or row that repeats the picture's edge (the panel's border).
    static QSize codedSize(Container c, Chroma chroma, QSize picture)
    {
        if (!isVideo(c) || chroma == Chroma::Full)
            return picture;
        return {picture.width() + (picture.width() & 1), picture.height() + (picture.height() & 1)};
    }

    // A GIF counts in hundredths of a second and players take a delay of 1/100 s as
    // 1/10 s: every frame must last at least 2/100 s.
    static constexpr int kMaxGifFps = 50;
    // Encoder threads unless asked otherwise: a number fixed by the picture's size,
    // never by the machine, so a file comes out the same on every machine. A small
    // picture is encoded fastest on one thread (the threads would mostly wait for
    // each other), a large one on four.
    static int defaultThreads(int width, int height)
    {
        const std::int64_t pixels = std::int64_t(width) * height;
        return pixels <= 640 * 480 ? 1 : pixels <= 1280 * 720 ? 2 : 4;
    }

    struct Settings {
        QString path;
        Container container = Container::WebM;
        int width = 0;
        int height = 0;
        int fps = 30;
        bool audio = true;        // only WebM and MP4 carry sound
        int threads = 0;          // encoder threads; 0: defaultThreads()
        Chroma chroma = Chroma::Subsampled;
        bool verbose = false;
        // A subtitle track (WebVTT in WebM, mov_text in MP4) for addSubtitle().
        bool subtitles = false;     // the encoders' own messages on standard error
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
    // A cue of the subtitle track; cues come in time order, each at the latest
    // a minute after its start (the file keeps that much in hand to place it).
    bool addSubtitle(qint64 startMs, qint64 endMs, const QString& text);
    // Flushes the encoders, writes the trailer and only then puts the file in
    // place: until here it is a temporary file beside the target (see SafeFile.h),
    // so an old file of that name stays as it was. A file not finished is removed.
    bool finish();

    QString errorString() const { return error_; }
    std::int64_t framesWritten() const;

    static constexpr int kSampleRate = 48000;

private:
    bool failed(const QString& why);

    struct Impl;
    std::unique_ptr<Impl> d;
    QString error_;
};
