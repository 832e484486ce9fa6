#pragma once
// What fd-record is asked to make, besides the script.
#include <QString>
#include <algorithm>
#include <optional>

#include "record/MediaEncoder.h"

struct RecordRequest {
    enum class ConsoleView { None, Beside, Under };

    QString output;                 // .webm, .mp4, .gif, .png (animated)
    QString dataFolder;             // route data (<route>.hy3, <route>tp.csv); empty: as the settings have it
    bool dataFolderGiven = false;
    QString settingsFile;           // a settings file (.in4) to start from
    int scale = 0;                  // 1..4, every pixel a sharp N x N block; 0: defaultScale()
    ConsoleView console = ConsoleView::None;
    std::optional<int> backlight;   // 0 OFF, 1 ON1, 2 ON2; none: as the settings have it
    bool lateNight = false;
    int fps = 30;
    int threads = 0;                // encoder threads; 0: MediaEncoder::defaultThreads()
    MediaEncoder::Chroma chroma = MediaEncoder::Chroma::Subsampled;
    bool verbose = false;           // the encoders' messages too
    QString subtitles;              // .srt or .vtt: a cue for each announcement played
    bool subtitleTrack = true;      // with subtitles, WebM and MP4 carry them too

    static constexpr int kMaxScale = 4;
    static constexpr int kMaxFps = 60;

    // 4:2:0 shares one colour among 2 x 2 pixels, which would dull the panel's
    // one-pixel dots: such videos are twice the size unless asked otherwise.
    int scaleFor(MediaEncoder::Container c) const
    {
        if (scale > 0)
            return scale;
        return MediaEncoder::isVideo(c) && chroma == MediaEncoder::Chroma::Subsampled ? 2 : 1;
    }
    // A GIF's frames at the rate it can show (see MediaEncoder::kMaxGifFps).
    int fpsFor(MediaEncoder::Container c) const
    {
        return c == MediaEncoder::Container::Gif ? std::min(fps, MediaEncoder::kMaxGifFps) : fps;
    }
};
