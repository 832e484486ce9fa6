#pragma once
// Decodes a sound file to PCM at the engine's rate: libsndfile for WAV and MP3,
// FluidSynth (rendered offline) for MIDI.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

#include "sound/AudioEngine.h"
#include "sound/SoundDeviceType.h"

class MidiRenderer;

class SoundDecoder {
public:
    static QString defaultSoundFont();  // /usr/share/sounds/sf2/TimGM6mb.sf2

    explicit SoundDecoder(QString soundFont = defaultSoundFont());
    ~SoundDecoder();

    // Rates a file may declare; anything else is a broken or hostile header.
    static constexpr int kMinSampleRate = 8000;
    static constexpr int kMaxSampleRate = 384000;
    // What one sound may decode to: 10 minutes at the engine's rate (230 MB).
    static constexpr int kMaxSeconds = 600;
    static constexpr std::int64_t kMaxFrames = std::int64_t(AudioEngine::kSampleRate) * kMaxSeconds;

    // nullptr when the file cannot be decoded (or holds no sound). A longer
    // sound is cut at kMaxFrames.
    PcmPtr decode(const QString& path, SoundDeviceType type);
    static PcmPtr decodeSndfile(const QString& path);  // WAV, MP3 and others libsndfile reads
    static PcmPtr decodeSndfile(const QByteArray& bytes);  // the same from memory
    PcmPtr decodeMidi(const QString& path);

private:
    QString soundFont_;
    std::unique_ptr<MidiRenderer> midi_;
};
