#pragma once
// The speech voice's adjustable values, kept in a small INI file of their own.
#include <QString>

struct VoiceSettings {
    QString voiceFile;   // .htsvoice
    double speed = 1.0;  // open_jtalk -r
    double pitch = 0.0;  // -fm, half tones
    double volume = 0.0; // -g, dB

    static VoiceSettings load(const QString& iniPath, const QString& defaultVoice);
    bool save(const QString& iniPath) const;
    bool operator==(const VoiceSettings&) const = default;
};
