#pragma once
// Decodes a sound file to PCM at the engine's rate: libsndfile for WAV and MP3,
// FluidSynth (rendered offline) for MIDI.
#include <QString>
#include <memory>

#include "sound/AudioEngine.h"
#include "sound/SoundDeviceType.h"

class MidiRenderer;

class SoundDecoder {
public:
    static QString defaultSoundFont();  // /usr/share/sounds/sf2/TimGM6mb.sf2

    explicit SoundDecoder(QString soundFont = defaultSoundFont());
    ~SoundDecoder();

    // nullptr when the file cannot be decoded (or holds no sound).
    PcmPtr decode(const QString& path, SoundDeviceType type);
    static PcmPtr decodeSndfile(const QString& path);  // WAV, MP3 and others libsndfile reads
    PcmPtr decodeMidi(const QString& path);

private:
    QString soundFont_;
    std::unique_ptr<MidiRenderer> midi_;
};
