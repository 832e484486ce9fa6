#pragma once
// Renders a standard MIDI file offline with FluidSynth. The synthesiser and its
// sound font are loaded once and reused for every file.
#include <QByteArray>
#include <QString>

#include "sound/AudioEngine.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
struct FluidSynthLibrary;

class MidiRenderer {
public:
    // Release tail after the last event, so the final notes fade out.
    static constexpr int kTailMs = 500;
    // A file that never reaches its last tick stops here.
    static constexpr int kMaxSeconds = 600;
    // Or once this long has passed without a sound: a tiny file whose last
    // event lies hours away once rendered minutes of silence on the GUI thread.
    static constexpr int kMaxSilenceSeconds = 10;

    explicit MidiRenderer(const QString& soundFont);
    ~MidiRenderer();
    MidiRenderer(const MidiRenderer&) = delete;
    MidiRenderer& operator=(const MidiRenderer&) = delete;

    bool isValid() const { return synth_ != nullptr && soundFontId_ >= 0; }
    // nullptr when the bytes are not a MIDI file or give no sound.
    PcmPtr render(const QByteArray& midiFile);

private:
    const FluidSynthLibrary* fluid_ = nullptr;   // nullptr: FluidSynth missing, no MIDI
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    int soundFontId_ = -1;
};
