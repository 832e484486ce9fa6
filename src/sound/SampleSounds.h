#pragma once
// The bundled sample sounds, made by our own code: a two-tone chime, a stepping
// blip, an MP3 of the chime and a short MIDI melody. Also used to make test files.
#include <QByteArray>
#include <QString>
#include <vector>

#include "core/SafeFile.h"

namespace SampleSounds {

constexpr int kChimeRate = 44100;  // deliberately not the mixer's rate
constexpr int kBlipRate = 48000;

// Mono samples in -1 .. 1.
std::vector<float> chime(int rate = kChimeRate);
std::vector<float> blip(int rate = kBlipRate);
std::vector<float> tone(double hz, double seconds, int rate, float level = 0.5f);

// Format-0 standard MIDI files: a few vibraphone notes at 120 bpm, and the
// two-tone chime as two notes (1.5 s).
QByteArray melodyMidi();
QByteArray chimeMidi();

// 16-bit PCM WAV and MPEG layer III through libsndfile, written by the safe writer;
// false on failure, with the file and the reason.
bool writeWav(const QString& path, const std::vector<float>& mono, int rate, SafeFile::Error* error = nullptr);
bool writeMp3(const QString& path, const std::vector<float>& mono, int rate, SafeFile::Error* error = nullptr);

// An ID3v2.3 tag holding a title, to put in front of MP3 data.
QByteArray id3v2Tag(const QString& title);

} // namespace SampleSounds
