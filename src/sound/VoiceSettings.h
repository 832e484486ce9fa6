#pragma once
// The speech voice's adjustable values, kept in a small INI file of their own.
#include <QString>

#include "core/SafeFile.h"

struct VoiceSettings {
    QString voiceFile;   // .htsvoice
    double speed = 1.0;  // open_jtalk -r
    double pitch = 0.0;  // -fm, half tones
    double volume = 0.0; // -g, dB

    static VoiceSettings load(const QString& iniPath, const QString& defaultVoice);
    // Through the safe writer: false, with the file and the reason, when it is not saved.
    bool save(const QString& iniPath, SafeFile::Error* error = nullptr) const;
    bool operator==(const VoiceSettings&) const = default;
};
