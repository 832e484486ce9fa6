#pragma once
#include <QString>

// The multimedia device type a sound file plays as, chosen by the last three
// characters of its path, upper-cased and trimmed of spaces.
enum class SoundDeviceType { None, WaveAudio, MpegVideo, Sequencer };

SoundDeviceType soundDeviceTypeOf(const QString& path);
