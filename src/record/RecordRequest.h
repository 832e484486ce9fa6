#pragma once
// What fd-record is asked to make, besides the script.
#include <QString>
#include <optional>

struct RecordRequest {
    enum class ConsoleView { None, Beside, Under };

    QString output;                 // .webm, .mp4, .gif, .png (animated)
    QString dataFolder;             // route data (<route>.hy3, <route>tp.csv); empty: as the settings have it
    bool dataFolderGiven = false;
    QString settingsFile;           // a settings file (.in4) to start from
    int scale = 1;                  // 1..4, every pixel a sharp N x N block
    ConsoleView console = ConsoleView::None;
    std::optional<int> backlight;   // 0 OFF, 1 ON1, 2 ON2; none: as the settings have it
    bool lateNight = false;
    int fps = 30;
    int threads = 0;                // encoder threads; 0: a few

    static constexpr int kMaxScale = 4;
    static constexpr int kMaxFps = 60;
};
