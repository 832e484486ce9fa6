/*
 * Offers three independent ways to look into a written file. probe() reads stream parameters and
 * packets without decoding, which is enough for sizes, rates, durations and subtitle cues.
 * decodeAll() runs the decoders and keeps every picture in memory along with the peaks of the
 * sound, so it suits short test clips. mp4Boxes() uses no library and walks the bytes to show the
 * order of the boxes. If a file cannot be opened, each returns its empty default instead of
 * failing, so callers check for that first.
 */
#pragma once
// Reads a written video back with libavformat/libavcodec: its streams, one
// picture at a time and the loudness of its sound.
#include <QImage>
#include <QString>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

// The defaults describe a file that could not be opened, so a test should assert opened before it
// trusts the rest.
struct Probe {
    bool opened = false;
    double seconds = 0;
    int width = 0, height = 0;
    AVRational rate{0, 1};
    QString codec;                 // of the video
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
    int profile = FF_PROFILE_UNKNOWN;
    bool audio = false;
    int audioRate = 0;
    QString audioCodec;
    QString subtitleCodec;         // empty: no subtitle track
    std::int64_t videoFrames = 0;
    // Each video frame's duration, in the stream's time base converted to seconds.
    std::vector<double> frameSeconds;
    // Times are in the file's own milliseconds; subtract videoStartMs to get them relative to the
    // picture. The data is the raw packet, including any framing the subtitle format puts around
    // the text.
    struct Cue {
        qint64 startMs, endMs;
        QByteArray data;
    };
    std::vector<Cue> cues;   // the subtitle track's packets
    qint64 videoStartMs = -1;  // the first picture's time, which the cues count from
};

inline Probe probe(const QString& path)
{
    Probe p;
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, path.toLocal8Bit().constData(), nullptr, nullptr) < 0)
        return p;
    p.opened = avformat_find_stream_info(f, nullptr) >= 0;
    // The duration is in microseconds, and an unknown one is a large negative number, which
    // becomes 0 here.
    p.seconds = f->duration > 0 ? double(f->duration) / AV_TIME_BASE : 0;
    int videoIndex = -1;
    for (unsigned i = 0; i < f->nb_streams; ++i) {
        const AVCodecParameters* c = f->streams[i]->codecpar;
        if (c->codec_type == AVMEDIA_TYPE_VIDEO) {
            // With several video streams the last one wins, and only its packets are counted
            // below.
            videoIndex = int(i);
            p.width = c->width;
            p.height = c->height;
            p.rate = f->streams[i]->r_frame_rate;
            p.codec = QString::fromLatin1(avcodec_get_name(c->codec_id));
            p.pixelFormat = AVPixelFormat(c->format);
            p.profile = c->profile;
        } else if (c->codec_type == AVMEDIA_TYPE_AUDIO) {
            p.audio = true;
            p.audioRate = c->sample_rate;
            p.audioCodec = QString::fromLatin1(avcodec_get_name(c->codec_id));
        } else if (c->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            p.subtitleCodec = QString::fromLatin1(avcodec_get_name(c->codec_id));
        }
    }
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(f, packet) >= 0) {
        const AVStream* st = f->streams[packet->stream_index];
        // In an MP4 text track a sample begins with a two-byte length, so a packet of two bytes
        // carries no text: it fills the gap between cues.
        if (st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE && packet->size > 2) {
            const AVRational ms{1, 1000};
            // The end is converted from the sum, not added up from a rounded start and a rounded
            // duration, which could be a millisecond off.
            p.cues.push_back({av_rescale_q(packet->pts, st->time_base, ms),
                              av_rescale_q(packet->pts + packet->duration, st->time_base, ms),
                              QByteArray(reinterpret_cast<const char*>(packet->data), packet->size)});
        }
        if (packet->stream_index == videoIndex) {
            // -1 marks that no picture has been seen yet, so only the first video packet sets the
            // time.
            if (p.videoStartMs < 0)
                p.videoStartMs = av_rescale_q(packet->pts, st->time_base, AVRational{1, 1000});
            // Counts packets, one for each picture, without decoding them.
            ++p.videoFrames;
            p.frameSeconds.push_back(double(packet->duration) * av_q2d(f->streams[videoIndex]->time_base));
        }
        // Each packet read holds a reference to its data, which must be released before the next
        // read.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&f);
    return p;
}

// The top-level boxes of an MP4 in file order ("ftyp", "moov", "mdat", ...).
inline std::vector<std::string> mp4Boxes(const QString& path)
{
    std::vector<std::string> names;
    FILE* file = std::fopen(path.toLocal8Bit().constData(), "rb");
    if (!file)
        return names;
    for (;;) {
        unsigned char head[16];
        if (std::fread(head, 1, 8, file) != 8)
            break;
        // Big-endian, and it counts the 8 header bytes too: 00 00 00 20 is a box of 32 bytes, of
        // which 24 are left to skip.
        std::uint64_t size = (std::uint64_t(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
        names.emplace_back(reinterpret_cast<const char*>(head + 4), 4);
        std::uint64_t header = 8;
        // A size of 1 means the real size follows the name as 64 bits, which makes the header 16
        // bytes long.
        if (size == 1) {
            if (std::fread(head + 8, 1, 8, file) != 8)
                break;
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | head[i];
            header = 16;
        }
        // A size of 0 means the box runs to the end of the file. It is smaller than the header, so
        // the walk stops here with the name already listed. A seek beyond the end succeeds, and
        // the short read that follows ends the loop.
        if (size < header || std::fseek(file, long(size - header), SEEK_CUR) != 0)
            break;
    }
    std::fclose(file);
    return names;
}

// Every decoded picture (as RGB) and the sound's peak level in each tenth of a second.
struct Decoded {
    // Pictures are in display order, as the decoder gives them out.
    std::vector<QImage> frames;
    // Entry n covers n / 10 s to (n + 1) / 10 s over all channels. Both lists stay empty if there
    // is no sound.
    std::vector<float> peakPerTenth;
    std::vector<float> peakPerMs;
};

inline Decoded decodeAll(const QString& path)
{
    Decoded out;
    AVFormatContext* f = nullptr;
    if (avformat_open_input(&f, path.toLocal8Bit().constData(), nullptr, nullptr) < 0)
        return out;
    avformat_find_stream_info(f, nullptr);
    // One slot per stream, so a packet's stream index finds its decoder; skipped streams keep a
    // null pointer and their packets are passed over.
    std::vector<AVCodecContext*> codecs(f->nb_streams, nullptr);
    for (unsigned i = 0; i < f->nb_streams; ++i) {
        const AVCodecParameters* par = f->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;   // subtitles are read by probe()
        const AVCodec* dec = avcodec_find_decoder(par->codec_id);
        if (!dec)
            continue;
        codecs[i] = avcodec_alloc_context3(dec);
        avcodec_parameters_to_context(codecs[i], par);
        avcodec_open2(codecs[i], dec, nullptr);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Time is counted in decoded samples, not timestamps, so the peak lists are right as long as
    // the sound track has no gaps.
    std::int64_t samples = 0;
    // Empties the decoder after each packet, as one packet may give no frame or several. The
    // receive call returns a negative value when more input is needed or the stream has ended.
    auto take = [&](AVCodecContext* c) {
        while (avcodec_receive_frame(c, frame) >= 0) {
            if (c->codec_type == AVMEDIA_TYPE_VIDEO) {
                // Into a padded buffer: the converter may write past a line's end.
                AVFrame* rgb = av_frame_alloc();
                // BGRA in memory is what QImage's RGB32 is on a little-endian machine, so rows can
                // be copied as they are.
                rgb->format = AV_PIX_FMT_BGRA;
                rgb->width = frame->width;
                rgb->height = frame->height;
                av_frame_get_buffer(rgb, 64);
                SwsContext* sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                                                 frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr,
                                                 nullptr, nullptr);
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, rgb->data, rgb->linesize);
                sws_freeContext(sws);
                QImage image(frame->width, frame->height, QImage::Format_RGB32);
                // Row by row, because the padded buffer's lines are longer than the image's.
                for (int y = 0; y < frame->height; ++y)
                    std::memcpy(image.scanLine(y), rgb->data[0] + std::ptrdiff_t(y) * rgb->linesize[0],
                                std::size_t(frame->width) * 4);
                av_frame_free(&rgb);
                out.frames.push_back(image);
            } else if (c->codec_type == AVMEDIA_TYPE_AUDIO && frame->format == AV_SAMPLE_FMT_FLTP) {
                for (int i = 0; i < frame->nb_samples; ++i, ++samples) {
                    // At 48000 Hz a tenth is 4800 samples and a millisecond 48, so sample 4800
                    // falls in tenth 1 and millisecond 100. The division is exact only for rates
                    // that are multiples of 1000.
                    const std::size_t tenth = std::size_t(samples / (c->sample_rate / 10));
                    const std::size_t ms = std::size_t(samples / (c->sample_rate / 1000));
                    if (out.peakPerTenth.size() <= tenth)
                        out.peakPerTenth.resize(tenth + 1, 0.0f);
                    if (out.peakPerMs.size() <= ms)
                        out.peakPerMs.resize(ms + 1, 0.0f);
                    for (int ch = 0; ch < c->ch_layout.nb_channels; ++ch) {
                        const float v = std::fabs(reinterpret_cast<float*>(frame->data[ch])[i]);
                        out.peakPerTenth[tenth] = std::max(out.peakPerTenth[tenth], v);
                        out.peakPerMs[ms] = std::max(out.peakPerMs[ms], v);
                    }
                }
            }
        }
    };
    while (av_read_frame(f, packet) >= 0) {
        AVCodecContext* c = codecs[std::size_t(packet->stream_index)];
        if (c && avcodec_send_packet(c, packet) >= 0)
            take(c);
        av_packet_unref(packet);
    }
    for (AVCodecContext* c : codecs)
        if (c) {
            // A null packet tells the decoder that the input is over; without it the last pictures
            // it holds back would be missing.
            avcodec_send_packet(c, nullptr);
            take(c);
            avcodec_free_context(&c);
        }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&f);
    return out;
}
