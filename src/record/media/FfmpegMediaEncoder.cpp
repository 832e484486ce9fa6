// The FFmpeg side of MediaEncoder, a module of its own: FFmpeg's libraries pull
// in some ninety more shared libraries, which the simulator should not load at
// every start only to record now and then.
#include "record/MediaEncoderBackend.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "record/GifPalette.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// A picture enlarged n x n exactly (no edge to repeat) is converted at its own
// size and its planes enlarged: the same frame as the conversion of the enlarged
// picture, for a sixteenth of the work at scale 4.
struct SmallPicture {
    SwsContext* sws = nullptr;
    std::uint8_t* rgb = nullptr;
    int stride = 0;
    FramePtr frame;
    QSize size;

    SmallPicture() = default;
    SmallPicture(const SmallPicture&) = delete;
    SmallPicture& operator=(const SmallPicture&) = delete;
    ~SmallPicture()
    {
        sws_freeContext(sws);
        av_free(rgb);
    }

    // False (nothing done) unless the picture fits: 4:2:0 wants n even, so that each
    // 2 x 2 block is one pixel's.
    bool convert(const QImage& image, int fx, int fy, AVFrame* f)
    {
        const int n = fx;
        const bool half = f->format == AV_PIX_FMT_YUV420P;
        if (n < 2 || fy != n || (half && n % 2 != 0) || (!half && f->format != AV_PIX_FMT_YUV444P))
            return false;
        const int iw = image.width(), ih = image.height();
        if (iw * n != f->width || ih * n != f->height)
            return false;
        if (!sws || size != image.size()) {
            sws_freeContext(sws);
            av_free(rgb);
            sws = sws_getContext(iw, ih, AV_PIX_FMT_BGRA, iw, ih, AV_PIX_FMT_YUV444P, SWS_POINT, nullptr, nullptr,
                                 nullptr);
            stride = (iw * 4 + 64 + 63) & ~63;
            rgb = static_cast<std::uint8_t*>(av_malloc(std::size_t(stride) * std::size_t(ih)));
            frame.reset(av_frame_alloc());
            size = image.size();
            if (!sws || !rgb || !frame)
                return false;
            frame->format = AV_PIX_FMT_YUV444P;
            frame->width = iw;
            frame->height = ih;
            if (av_frame_get_buffer(frame.get(), 0) < 0) {
                frame.reset();
                return false;
            }
        }
        if (!sws || !rgb || !frame)
            return false;
        // Copied into a padded buffer: the converter may read past a line's end.
        for (int y = 0; y < ih; ++y)
            std::memcpy(rgb + std::ptrdiff_t(y) * stride, image.constScanLine(y), std::size_t(iw) * 4);
        const std::uint8_t* planes[4] = {rgb, nullptr, nullptr, nullptr};
        const int strides[4] = {stride, 0, 0, 0};
        sws_scale(sws, planes, strides, 0, ih, frame->data, frame->linesize);
        const int c = half ? n / 2 : n;
        for (int p = 0; p < 3; ++p)
            enlarge(frame->data[p], frame->linesize[p], iw, ih, p == 0 ? n : c, f->data[p], f->linesize[p]);
        return true;
    }

    static void enlarge(const std::uint8_t* in, int inStride, int w, int h, int n, std::uint8_t* out, int outStride)
    {
        for (int y = 0; y < h; ++y) {
            std::uint8_t* first = out + std::ptrdiff_t(y) * n * outStride;
            const std::uint8_t* line = in + std::ptrdiff_t(y) * inStride;
            for (int x = 0; x < w; ++x)
                std::memset(first + std::ptrdiff_t(x) * n, line[x], std::size_t(n));
            for (int k = 1; k < n; ++k)
                std::memcpy(first + std::ptrdiff_t(k) * outStride, first, std::size_t(w) * std::size_t(n));
        }
    }
};

} // namespace

class FfmpegMediaEncoder final : public MediaEncoderBackend {
public:
    using Settings = MediaEncoder::Settings;
    using Container = MediaEncoder::Container;

    FfmpegMediaEncoder() = default;
    ~FfmpegMediaEncoder() override;
    bool open(const Settings& settings) override;
    bool addFrame(const QImage& frame) override;
    bool addAudio(const float* samples, int frames) override;
    bool addSubtitle(qint64 startMs, qint64 endMs, const QString& text) override;
    bool finish() override;
    QString errorString() const override { return error_; }
    std::int64_t framesWritten() const override;

private:
    static bool hasAudio(Container c) { return MediaEncoder::hasAudio(c); }
    static constexpr int kSampleRate = MediaEncoder::kSampleRate;

    struct Impl;
    std::unique_ptr<Impl> d;
    QString error_;
};

struct FfmpegMediaEncoder::Impl {
    Settings settings;
    AVFormatContext* format = nullptr;
    bool fileOpen = false;
    bool headerWritten = false;
    bool finished = false;

    CodecPtr video;
    AVStream* videoStream = nullptr;
    FramePtr videoFrame;
    // The colour conversion of a video frame in bands converted side by side: a
    // fixed number, so the bytes are the same on every machine.
    struct Band {
        int top = 0;
        int rows = 0;
        SwsContext* sws = nullptr;
        std::uint8_t* rgb = nullptr;   // the band's pixels, enlarged and padded
        int stride = 0;                // bytes a line, aligned, with room to read past its end
    };
    static constexpr int kBands = 4;
    static constexpr std::int64_t kBandedPixels = 1'000'000;
    std::vector<Band> bands;
    std::int64_t nextVideoPts = 0;
    qint64 lastFrameKey = 0;   // the picture the video frame holds now
    QSize lastFrameSize;
    SmallPicture small;

    // The picture (w x h, or a whole fx x fy times smaller) into a video frame, the
    // bands side by side. An odd picture in an even frame: its last column and row repeat.
    void convertBands(const QImage& image, int fx, int fy, AVFrame* f, const std::vector<Band>& in) const
    {
        const int w = settings.width, h = settings.height;
        const bool half = f->format == AV_PIX_FMT_YUV420P;
        auto band = [&](const Band& b) {
            for (int y = b.top; y < b.top + b.rows; ++y) {
                const auto* src = reinterpret_cast<const std::uint32_t*>(image.constScanLine(std::min(y, h - 1) / fy));
                auto* out = reinterpret_cast<std::uint32_t*>(b.rgb + std::ptrdiff_t(y - b.top) * b.stride);
                if (fx == 1) {
                    std::memcpy(out, src, std::size_t(w) * 4);
                } else {
                    for (int x = 0, sx = 0; x < w; x += fx, ++sx)
                        std::fill_n(out + x, fx, src[sx]);
                }
                for (int x = w; x < f->width; ++x)
                    out[x] = out[w - 1];
            }
            const std::uint8_t* planes[4] = {b.rgb, nullptr, nullptr, nullptr};
            const int strides[4] = {b.stride, 0, 0, 0};
            std::uint8_t* dst[4] = {};
            for (int p = 0; p < 3; ++p)
                dst[p] = f->data[p] + std::ptrdiff_t(p > 0 && half ? b.top / 2 : b.top) * f->linesize[p];
            sws_scale(b.sws, planes, strides, 0, b.rows, dst, f->linesize);
        };
        std::vector<std::thread> others;
        for (std::size_t i = 1; i < in.size(); ++i)
            others.emplace_back(band, std::cref(in[i]));
        band(in[0]);
        for (std::thread& t : others)
            t.join();
    }

    // Bands of even height (4:2:0 pairs the lines), the last one takes the rest.
    QString makeBands(int count, const AVCodecContext* v, std::vector<Band>& out) const
    {
        const bool full = settings.chroma == MediaEncoder::Chroma::Full;
        const int even = std::max(2, (v->height / count) & ~1);
        for (int top = 0; top < v->height; top += even) {
            Band b;
            b.top = top;
            b.rows = v->height - top < 2 * even ? v->height - top : even;
            b.stride = (v->width * 4 + 64 + 63) & ~63;
            b.rgb = static_cast<std::uint8_t*>(av_malloc(std::size_t(b.stride) * std::size_t(b.rows)));
            // 4:2:0 keeps the mean colour of each 2 x 2 block.
            b.sws = sws_getContext(v->width, b.rows, AV_PIX_FMT_BGRA, v->width, b.rows, v->pix_fmt,
                                   full ? SWS_POINT : SWS_AREA, nullptr, nullptr, nullptr);
            out.push_back(b);
            if (!b.rgb)
                return QStringLiteral("out of memory for a frame");
            if (!b.sws)
                return QStringLiteral("no colour conversion to the video's format");
            top += b.rows - even;
        }
        return {};
    }

    static void freeBands(std::vector<Band>& bands)
    {
        for (Band& b : bands) {
            sws_freeContext(b.sws);
            av_free(b.rgb);
        }
        bands.clear();
    }

    // A WebM on several threads is made of segments of one keyframe interval, each
    // encoded whole by one of a fixed number of single-threaded encoders (lanes) in
    // turn: the lanes work side by side, never waiting for each other within a
    // frame, and the packets are written in order at fixed points of the calls, so
    // the bytes stay the same on every machine. A lane converts its own frames.
    struct Lane {
        struct Item {
            QImage image;
            std::int64_t pts = 0;
            bool key = false;
            int fx = 1, fy = 1;
        };
        const Impl& owner;
        CodecPtr codec;
        FramePtr frame;
        std::vector<Band> bands;
        qint64 lastKey = 0;
        QSize lastSize;
        SmallPicture small;
        std::thread thread;
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<Item> items;
        bool busy = false;
        bool closing = false;
        QString error;
        std::vector<PacketPtr> packets;   // encoded, not written yet

        explicit Lane(const Impl& impl) : owner(impl) {}
        ~Lane()
        {
            // A file given up (a run stopped) does not wait for the frames still queued.
            {
                std::lock_guard lock(mutex);
                items.clear();
            }
            close();
            freeBands(bands);
        }
        void start() { thread = std::thread([this] { run(); }); }
        void push(Item item)
        {
            {
                std::lock_guard lock(mutex);
                items.push_back(std::move(item));
            }
            changed.notify_all();
        }
        // Waits until every frame handed in is encoded; its packets then, or the error.
        QString take(std::vector<PacketPtr>& out)
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return (items.empty() && !busy) || !error.isEmpty(); });
            out = std::move(packets);
            packets.clear();
            return error;
        }
        // Encodes what is left and flushes the encoder; ends the thread.
        void close()
        {
            {
                std::lock_guard lock(mutex);
                closing = true;
            }
            changed.notify_all();
            if (thread.joinable())
                thread.join();
        }

    private:
        void run()
        {
            for (;;) {
                Item item;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [this] { return !items.empty() || closing; });
                    if (items.empty())
                        break;
                    item = std::move(items.front());
                    items.pop_front();
                    busy = true;
                }
                const QString e = encode(&item);
                std::lock_guard lock(mutex);
                busy = false;
                if (!e.isEmpty()) {
                    error = e;
                    items.clear();
                }
                changed.notify_all();
            }
            const QString e = error.isEmpty() ? encode(nullptr) : QString();
            std::lock_guard lock(mutex);
            if (!e.isEmpty())
                error = e;
            changed.notify_all();
        }

        QString encode(const Item* item)
        {
            AVFrame* f = nullptr;
            if (item) {
                f = frame.get();
                const int r = av_frame_make_writable(f);
                if (r < 0)
                    return QStringLiteral("out of memory for a frame: %1").arg(avError(r));
                const bool same = item->image.cacheKey() == lastKey && item->image.size() == lastSize;
                lastKey = item->image.cacheKey();
                lastSize = item->image.size();
                if (!same && !small.convert(item->image, item->fx, item->fy, f))
                    owner.convertBands(item->image, item->fx, item->fy, f, bands);
                f->pts = item->pts;
                f->pict_type = item->key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
            }
            const int r = avcodec_send_frame(codec.get(), f);
            if (r < 0 && r != AVERROR_EOF)
                return QStringLiteral("encoding failed: %1").arg(avError(r));
            for (;;) {
                PacketPtr p(av_packet_alloc());
                if (!p)
                    return QStringLiteral("out of memory for a packet");
                const int got = avcodec_receive_packet(codec.get(), p.get());
                if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                    return {};
                if (got < 0)
                    return QStringLiteral("encoding failed: %1").arg(avError(got));
                std::lock_guard lock(mutex);
                packets.push_back(std::move(p));
            }
        }
    };
    std::vector<std::unique_ptr<Lane>> lanes;

    // Writes a lane's packets, as the video stream's.
    QString writeVideo(std::vector<PacketPtr>& packets)
    {
        for (PacketPtr& p : packets) {
            av_packet_rescale_ts(p.get(), video->time_base, videoStream->time_base);
            p->stream_index = videoStream->index;
            const int w = av_interleaved_write_frame(format, p.get());
            if (w < 0)
                return QStringLiteral("cannot write: %1").arg(avError(w));
        }
        packets.clear();
        return {};
    }

    // The next frame of a WebM in lanes: the lane of its segment takes it; at a
    // segment's start, that lane's last segment is written first.
    QString addToLane(const QImage& image, int fx, int fy)
    {
        const std::int64_t n = nextVideoPts++;
        const std::int64_t g = video->gop_size;
        const std::int64_t segment = n / g;
        Lane& lane = *lanes[std::size_t(segment % std::int64_t(lanes.size()))];
        if (n % g == 0 && segment >= std::int64_t(lanes.size())) {
            std::vector<PacketPtr> packets;
            if (QString e = lane.take(packets); !e.isEmpty())
                return e;
            if (QString e = writeVideo(packets); !e.isEmpty())
                return e;
        }
        lane.push({image, n, n % g == 0, fx, fy});
        return {};
    }

    // The segments not written yet, in order, and the lanes closed.
    QString finishLanes()
    {
        const std::int64_t g = video->gop_size;
        const std::int64_t k = std::int64_t(lanes.size());
        const std::int64_t last = nextVideoPts > 0 ? (nextVideoPts - 1) / g : -1;
        for (std::int64_t segment = std::max<std::int64_t>(0, last - k + 1); segment <= last; ++segment) {
            Lane& lane = *lanes[std::size_t(segment % k)];
            lane.close();
            std::vector<PacketPtr> packets;
            if (QString e = lane.take(packets); !e.isEmpty())
                return e;
            if (QString e = writeVideo(packets); !e.isEmpty())
                return e;
        }
        for (auto& lane : lanes)
            lane->close();
        return {};
    }

    CodecPtr audio;
    AVStream* audioStream = nullptr;
    FramePtr audioFrame;
    AVAudioFifo* fifo = nullptr;
    std::int64_t nextAudioPts = 0;

    AVStream* subtitleStream = nullptr;
    qint64 lastCueMs = 0;

    PacketPtr packet{av_packet_alloc()};

    GifPalette palette;

    ~Impl()
    {
        lanes.clear();
        freeBands(bands);
        if (fifo)
            av_audio_fifo_free(fifo);
        if (format) {
            if (fileOpen)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    QString drain(AVCodecContext* codec, AVStream* stream)
    {
        for (;;) {
            const int r = avcodec_receive_packet(codec, packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return {};
            if (r < 0)
                return QStringLiteral("encoding failed: %1").arg(avError(r));
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int w = av_interleaved_write_frame(format, packet.get());
            if (w < 0)
                return QStringLiteral("cannot write: %1").arg(avError(w));
        }
    }

    QString send(AVCodecContext* codec, AVStream* stream, AVFrame* frame)
    {
        const int r = avcodec_send_frame(codec, frame);
        if (r < 0 && r != AVERROR_EOF)
            return QStringLiteral("encoding failed: %1").arg(avError(r));
        return drain(codec, stream);
    }

    void configureVideo(AVCodecContext* v, int threads) const
    {
        const Container c = settings.container;
        const QSize coded = MediaEncoder::codedSize(c, settings.chroma, QSize(settings.width, settings.height));
        v->width = coded.width();
        v->height = coded.height();
        v->time_base = AVRational{1, settings.fps};
        v->framerate = AVRational{settings.fps, 1};
        v->gop_size = settings.fps * 2;
        // Never "as the machine has": the bytes would differ from one machine to the next.
        v->thread_count = std::max(1, threads);
        const bool full = settings.chroma == MediaEncoder::Chroma::Full;
        if (MediaEncoder::isVideo(c)) {
            // What the colour conversion below does, so players convert back the same way.
            v->colorspace = AVCOL_SPC_SMPTE170M;
            v->color_primaries = AVCOL_PRI_SMPTE170M;
            v->color_trc = AVCOL_TRC_SMPTE170M;
            v->color_range = AVCOL_RANGE_MPEG;
        }
        switch (c) {
        case Container::WebM:
            // Profile 0 (4:2:0) plays everywhere; 4:4:4 makes it profile 1.
            v->pix_fmt = full ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
            v->bit_rate = 0;
            av_opt_set(v->priv_data, "deadline", "realtime", 0);
            av_opt_set_int(v->priv_data, "cpu-used", 8, 0);
            av_opt_set_int(v->priv_data, "crf", 20, 0);
            av_opt_set_int(v->priv_data, "row-mt", 1, 0);
            av_opt_set_int(v->priv_data, "lag-in-frames", 0, 0);
            break;
        case Container::Mp4:
            // High profile 4:2:0 plays everywhere; 4:4:4 (High 4:4:4) only in some players.
            v->pix_fmt = full ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P;
            av_opt_set(v->priv_data, "preset", "veryfast", 0);
            av_opt_set(v->priv_data, "tune", "animation", 0);
            av_opt_set_int(v->priv_data, "crf", 18, 0);
            break;
        case Container::Gif:
            v->pix_fmt = AV_PIX_FMT_PAL8;
            v->time_base = AVRational{1, 100};
            break;
        case Container::Apng:
            v->pix_fmt = AV_PIX_FMT_RGB24;
            break;
        }
    }

    QString openVideo()
    {
        const Container c = settings.container;
        const char* name = c == Container::WebM ? "libvpx-vp9"
                         : c == Container::Mp4  ? "libx264"
                         : c == Container::Gif  ? "gif"
                                                : "apng";
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (!codec && c == Container::Mp4)
            codec = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!codec)
            return QStringLiteral("this FFmpeg build has no %1 encoder").arg(QString::fromLatin1(name));
        video.reset(avcodec_alloc_context3(codec));
        AVCodecContext* v = video.get();
        // Several threads for a WebM: lanes of one thread each (see Lane).
        const int laneCount = c == Container::WebM ? std::max(1, settings.threads) : 0;
        configureVideo(v, laneCount > 0 ? 1 : settings.threads);
        // With lanes, this context only keeps the video's settings: the lanes encode.
        QString opened = laneCount > 0 ? openLanes(laneCount, codec) : openStream(v, codec, videoStream);
        if (!opened.isEmpty())
            return opened;
        videoStream->avg_frame_rate = AVRational{settings.fps, 1};
        videoStream->r_frame_rate = AVRational{settings.fps, 1};

        videoFrame.reset(av_frame_alloc());
        videoFrame->format = v->pix_fmt;
        videoFrame->width = v->width;
        videoFrame->height = v->height;
        int r = av_frame_get_buffer(videoFrame.get(), 0);
        if (r < 0)
            return QStringLiteral("out of memory for a frame: %1").arg(avError(r));
        if (MediaEncoder::isVideo(c) && laneCount == 0) {
            // A small picture is converted at once (the bytes are the same either way).
            const int count = std::int64_t(v->width) * v->height >= kBandedPixels ? kBands : 1;
            if (QString e = makeBands(count, v, bands); !e.isEmpty())
                return e;
        }
        if (c == Container::Gif && !settings.palette.isEmpty())
            palette = GifPalette(settings.palette);
        return {};
    }

    // The lanes' encoders, and the stream made from the first.
    QString openLanes(int count, const AVCodec* codec)
    {
        const AVCodecContext* v = video.get();
        for (int i = 0; i < count; ++i) {
            auto lane = std::make_unique<Lane>(*this);
            lane->codec.reset(avcodec_alloc_context3(codec));
            AVCodecContext* l = lane->codec.get();
            configureVideo(l, 1);
            av_opt_set_int(l->priv_data, "row-mt", 0, 0);
            QString e = i == 0 ? openStream(l, codec, videoStream) : openCodec(l, codec);
            if (!e.isEmpty())
                return e;
            lane->frame.reset(av_frame_alloc());
            lane->frame->format = v->pix_fmt;
            lane->frame->width = v->width;
            lane->frame->height = v->height;
            if (const int r = av_frame_get_buffer(lane->frame.get(), 0); r < 0)
                return QStringLiteral("out of memory for a frame: %1").arg(avError(r));
            if (e = makeBands(1, v, lane->bands); !e.isEmpty())
                return e;
            lane->start();
            lanes.push_back(std::move(lane));
        }
        return {};
    }

    QString openCodec(AVCodecContext* ctx, const AVCodec* codec)
    {
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ctx->flags |= AV_CODEC_FLAG_BITEXACT;
        const int r = avcodec_open2(ctx, codec, nullptr);
        if (r < 0)
            return QStringLiteral("cannot start the %1 encoder: %2").arg(QString::fromLatin1(codec->name), avError(r));
        return {};
    }

    // Starts the encoder of ctx and adds its stream, both made byte-exact and with
    // the headers where the container wants them.
    QString openStream(AVCodecContext* ctx, const AVCodec* codec, AVStream*& stream)
    {
        if (QString e = openCodec(ctx, codec); !e.isEmpty())
            return e;
        stream = avformat_new_stream(format, nullptr);
        if (!stream)
            return QStringLiteral("out of memory for a stream");
        stream->time_base = ctx->time_base;
        avcodec_parameters_from_context(stream->codecpar, ctx);
        return {};
    }

    QString openAudio()
    {
        const bool webm = settings.container == Container::WebM;
        const AVCodec* codec = avcodec_find_encoder_by_name(webm ? "libopus" : "aac");
        if (!codec)
            return QStringLiteral("this FFmpeg build has no %1 encoder").arg(webm ? "Opus" : "AAC");
        audio.reset(avcodec_alloc_context3(codec));
        AVCodecContext* a = audio.get();
        a->sample_rate = kSampleRate;
        a->sample_fmt = webm ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&a->ch_layout, 2);
        a->bit_rate = webm ? 128000 : 160000;
        a->time_base = AVRational{1, kSampleRate};
        if (QString e = openStream(a, codec, audioStream); !e.isEmpty())
            return e;
        audioFrame.reset(av_frame_alloc());
        audioFrame->format = a->sample_fmt;
        audioFrame->nb_samples = a->frame_size > 0 ? a->frame_size : 1024;
        audioFrame->sample_rate = kSampleRate;
        av_channel_layout_copy(&audioFrame->ch_layout, &a->ch_layout);
        const int r = av_frame_get_buffer(audioFrame.get(), 0);
        if (r < 0)
            return QStringLiteral("out of memory for sound: %1").arg(avError(r));
        fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLT, 2, audioFrame->nb_samples * 4);
        if (!fifo)
            return QStringLiteral("out of memory for sound");
        return {};
    }

    // Cues are packets of their text: WebVTT's payload in Matroska, a 3GPP text
    // sample (its length, then the text) in MP4, whose track wants a text style.
    QString openSubtitles()
    {
        subtitleStream = avformat_new_stream(format, nullptr);
        if (!subtitleStream)
            return QStringLiteral("out of memory for a stream");
        subtitleStream->time_base = AVRational{1, 1000};
        AVCodecParameters* p = subtitleStream->codecpar;
        p->codec_type = AVMEDIA_TYPE_SUBTITLE;
        if (settings.container == Container::WebM) {
            p->codec_id = AV_CODEC_ID_WEBVTT;
        } else {
            p->codec_id = AV_CODEC_ID_MOV_TEXT;
            // Display flags, bottom centre, clear background, the whole box, one
            // style (font 1, 18 px, white) and the font table naming font 1.
            static const std::uint8_t kTextSampleEntry[] = {
                0, 0, 0, 0, 0x01, 0xFF, 0, 0, 0, 0,
                0, 0, 0, 0, 0, 0, 0, 0,
                0, 0, 0, 0, 0, 1, 0, 0x12, 0xFF, 0xFF, 0xFF, 0xFF,
                0, 0, 0, 0x12, 'f', 't', 'a', 'b', 0, 1, 0, 1, 5, 'S', 'e', 'r', 'i', 'f'};
            p->extradata = static_cast<std::uint8_t*>(av_mallocz(sizeof kTextSampleEntry + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!p->extradata)
                return QStringLiteral("out of memory for a stream");
            std::memcpy(p->extradata, kTextSampleEntry, sizeof kTextSampleEntry);
            p->extradata_size = int(sizeof kTextSampleEntry);
        }
        av_dict_set(&subtitleStream->metadata, "language", "jpn", 0);
        // A cue comes when it is over: packets are kept this long to place it.
        format->max_interleave_delta = 60LL * AV_TIME_BASE;
        return {};
    }

    // Encodes whole audio frames from the FIFO; with `flush`, the rest as a last,
    // silence-padded frame.
    QString encodeAudio(bool flush)
    {
        AVCodecContext* a = audio.get();
        const int size = audioFrame->nb_samples;
        std::vector<float> chunk(std::size_t(size) * 2);
        while (av_audio_fifo_size(fifo) >= size || (flush && av_audio_fifo_size(fifo) > 0)) {
            std::fill(chunk.begin(), chunk.end(), 0.0f);
            void* planes[1] = {chunk.data()};
            const int got = av_audio_fifo_read(fifo, planes, size);
            if (got <= 0)
                break;
            const int r = av_frame_make_writable(audioFrame.get());
            if (r < 0)
                return QStringLiteral("out of memory for sound: %1").arg(avError(r));
            if (a->sample_fmt == AV_SAMPLE_FMT_FLT) {
                std::memcpy(audioFrame->data[0], chunk.data(), chunk.size() * sizeof(float));
            } else {
                auto* left = reinterpret_cast<float*>(audioFrame->data[0]);
                auto* right = reinterpret_cast<float*>(audioFrame->data[1]);
                for (int i = 0; i < size; ++i) {
                    left[i] = chunk[std::size_t(i) * 2];
                    right[i] = chunk[std::size_t(i) * 2 + 1];
                }
            }
            audioFrame->pts = nextAudioPts;
            nextAudioPts += got;
            const QString e = send(a, audioStream, audioFrame.get());
            if (!e.isEmpty())
                return e;
        }
        return {};
    }

    // Without a palette made from every frame beforehand, the palette grows with
    // the colours as they come: a frame with new ones carries its own table.
    void fillPal8(const QImage& image)
    {
        const bool growing = settings.palette.isEmpty();
        for (int y = 0; y < image.height(); ++y) {
            const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            std::uint8_t* dst = videoFrame->data[0] + std::ptrdiff_t(y) * videoFrame->linesize[0];
            for (int x = 0; x < image.width(); ++x)
                dst[x] = growing ? palette.indexGrowing(src[x]) : palette.indexOf(src[x]);
        }
        auto* pal = reinterpret_cast<std::uint32_t*>(videoFrame->data[1]);
        const QList<QRgb>& colours = palette.colours();
        for (int i = 0; i < 256; ++i)
            pal[i] = i < colours.size() ? (0xFF000000u | (colours[i] & 0xFFFFFFu)) : 0xFF000000u;
    }
};

FfmpegMediaEncoder::~FfmpegMediaEncoder()
{
    if (d && !d->finished) {
        const QString path = d->settings.path;
        const bool created = d->fileOpen;
        d.reset();
        if (created)
            QFile::remove(path);
    }
}

std::int64_t FfmpegMediaEncoder::framesWritten() const
{
    return d ? d->nextVideoPts : 0;
}

bool FfmpegMediaEncoder::open(const Settings& settings)
{
    d = std::make_unique<Impl>();
    d->settings = settings;
    if (settings.width <= 0 || settings.height <= 0 || settings.fps <= 0) {
        error_ = QStringLiteral("no picture size or frame rate");
        return false;
    }
    if (settings.container == Container::Gif && settings.fps > MediaEncoder::kMaxGifFps) {
        error_ = QStringLiteral("a GIF plays at most %1 frames a second, not %2").arg(MediaEncoder::kMaxGifFps).arg(settings.fps);
        return false;
    }
    // Statistics and notes of the encoders only when asked for.
    av_log_set_level(settings.verbose ? AV_LOG_INFO : AV_LOG_ERROR);
    if (!hasAudio(settings.container))
        d->settings.audio = false;
    static const char* const kMuxers[] = {"webm", "mp4", "gif", "apng"};
    const char* muxer = kMuxers[int(settings.container)];
    const QByteArray path = QFile::encodeName(settings.path);
    int r = avformat_alloc_output_context2(&d->format, nullptr, muxer, path.constData());
    if (r < 0 || !d->format) {
        error_ = QStringLiteral("no %1 writer in this FFmpeg build").arg(QString::fromLatin1(muxer));
        return false;
    }
    // The same recording gives the same file: no random segment ids, dates or versions.
    d->format->flags |= AVFMT_FLAG_BITEXACT;
    error_ = d->openVideo();
    if (error_.isEmpty() && d->settings.audio)
        error_ = d->openAudio();
    if (!MediaEncoder::isVideo(settings.container))
        d->settings.subtitles = false;
    if (error_.isEmpty() && d->settings.subtitles)
        error_ = d->openSubtitles();
    // Lanes write the video some segments after its sound: the sound waits that long.
    if (!d->lanes.empty())
        d->format->max_interleave_delta = std::max<std::int64_t>(
            d->format->max_interleave_delta, (std::int64_t(d->lanes.size()) + 2) * d->video->gop_size * AV_TIME_BASE / settings.fps);
    if (!error_.isEmpty())
        return false;
    r = avio_open(&d->format->pb, path.constData(), AVIO_FLAG_WRITE);
    if (r < 0) {
        error_ = QStringLiteral("cannot write: %1").arg(avError(r));
        return false;
    }
    d->fileOpen = true;
    AVDictionary* options = nullptr;
    if (settings.container == Container::Gif)
        av_dict_set(&options, "loop", "0", 0);   // play on and on
    if (settings.container == Container::Apng)
        av_dict_set(&options, "plays", "0", 0);
    // The index first, so a browser plays the file while it loads.
    if (settings.container == Container::Mp4)
        av_dict_set(&options, "movflags", "+faststart", 0);
    r = avformat_write_header(d->format, &options);
    av_dict_free(&options);
    if (r < 0) {
        error_ = QStringLiteral("cannot write: %1").arg(avError(r));
        return false;
    }
    d->headerWritten = true;
    return true;
}

bool FfmpegMediaEncoder::addFrame(const QImage& frame)
{
    if (!d || !d->headerWritten || d->finished)
        return false;
    const int w = d->settings.width, h = d->settings.height;
    QImage image = frame.convertToFormat(QImage::Format_RGB32);
    // A picture a whole number of times smaller is enlarged here, pixel by pixel
    // into sharp blocks, band by band with the conversion.
    const bool video = d->settings.container == Container::WebM || d->settings.container == Container::Mp4;
    const int fx = image.width() > 0 ? w / image.width() : 0, fy = image.height() > 0 ? h / image.height() : 0;
    const bool blocks = video && fx >= 1 && fy >= 1 && image.width() * fx == w && image.height() * fy == h;
    if (!blocks && image.size() != QSize(w, h))
        image = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (!d->lanes.empty()) {
        error_ = d->addToLane(image, blocks ? fx : 1, blocks ? fy : 1);
        return error_.isEmpty();
    }
    AVFrame* f = d->videoFrame.get();
    const int r = av_frame_make_writable(f);
    if (r < 0) {
        error_ = QStringLiteral("out of memory for a frame: %1").arg(avError(r));
        return false;
    }
    // The same picture again keeps the converted frame (a copy keeps its content).
    const bool same = !frame.isNull() && frame.cacheKey() == d->lastFrameKey && d->lastFrameSize == frame.size();
    d->lastFrameKey = frame.cacheKey();
    d->lastFrameSize = frame.size();
    if (!same) switch (d->settings.container) {
    case Container::WebM:
    case Container::Mp4:
        if (!blocks || !d->small.convert(image, fx, fy, f))
            d->convertBands(image, blocks ? fx : 1, blocks ? fy : 1, f, d->bands);
        break;
    case Container::Gif:
        d->fillPal8(image);
        break;
    case Container::Apng:
        for (int y = 0; y < h; ++y) {
            const auto* s = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            std::uint8_t* t = f->data[0] + std::ptrdiff_t(y) * f->linesize[0];
            for (int x = 0; x < w; ++x) {
                t[3 * x] = std::uint8_t(qRed(s[x]));
                t[3 * x + 1] = std::uint8_t(qGreen(s[x]));
                t[3 * x + 2] = std::uint8_t(qBlue(s[x]));
            }
        }
        break;
    }
    // GIF counts in hundredths of a second: frame n starts at n * 100 / fps.
    f->pts = d->settings.container == Container::Gif ? d->nextVideoPts * 100 / d->settings.fps : d->nextVideoPts;
    ++d->nextVideoPts;
    error_ = d->send(d->video.get(), d->videoStream, f);
    return error_.isEmpty();
}

bool FfmpegMediaEncoder::addAudio(const float* samples, int frames)
{
    if (!d || !d->headerWritten || d->finished)
        return false;
    if (!d->settings.audio || frames <= 0)
        return true;
    void* planes[1] = {const_cast<float*>(samples)};
    if (av_audio_fifo_write(d->fifo, planes, frames) < frames) {
        error_ = QStringLiteral("out of memory for sound");
        return false;
    }
    error_ = d->encodeAudio(false);
    return error_.isEmpty();
}

bool FfmpegMediaEncoder::addSubtitle(qint64 startMs, qint64 endMs, const QString& text)
{
    if (!d || !d->headerWritten || d->finished)
        return false;
    if (!d->subtitleStream || endMs <= startMs || text.isEmpty())
        return true;
    const QByteArray utf8 = text.toUtf8().left(0xFFFF);
    const bool movText = d->subtitleStream->codecpar->codec_id == AV_CODEC_ID_MOV_TEXT;
    const int size = int(utf8.size()) + (movText ? 2 : 0);
    PacketPtr cue(av_packet_alloc());
    if (!cue || av_new_packet(cue.get(), size) < 0) {
        error_ = QStringLiteral("out of memory for a subtitle");
        return false;
    }
    std::uint8_t* at = cue->data;
    if (movText) {
        *at++ = std::uint8_t(utf8.size() >> 8);
        *at++ = std::uint8_t(utf8.size() & 0xFF);
    }
    std::memcpy(at, utf8.constData(), std::size_t(utf8.size()));
    startMs = std::max(startMs, d->lastCueMs);   // in order, as a track must be
    d->lastCueMs = endMs;
    cue->pts = cue->dts = startMs;
    cue->duration = std::max<qint64>(1, endMs - startMs);
    cue->stream_index = d->subtitleStream->index;
    cue->flags |= AV_PKT_FLAG_KEY;
    const int w = av_interleaved_write_frame(d->format, cue.get());
    if (w < 0) {
        error_ = QStringLiteral("cannot write: %1").arg(avError(w));
        return false;
    }
    return true;
}

bool FfmpegMediaEncoder::finish()
{
    if (!d || !d->headerWritten || d->finished)
        return false;
    if (d->audio) {
        error_ = d->encodeAudio(true);
        if (error_.isEmpty())
            error_ = d->send(d->audio.get(), d->audioStream, nullptr);
    }
    if (error_.isEmpty())
        error_ = d->lanes.empty() ? d->send(d->video.get(), d->videoStream, nullptr) : d->finishLanes();
    if (!error_.isEmpty())
        return false;
    int r = av_write_trailer(d->format);
    if (r < 0) {
        error_ = QStringLiteral("cannot write: %1").arg(avError(r));
        return false;
    }
    r = avio_closep(&d->format->pb);
    d->fileOpen = false;
    if (r < 0) {
        error_ = QStringLiteral("cannot write: %1").arg(avError(r));
        return false;
    }
    d->finished = true;
    return true;
}

extern "C" __attribute__((visibility("default"))) MediaEncoderBackend* fd_media_create_encoder()
{
    return new FfmpegMediaEncoder;
}
