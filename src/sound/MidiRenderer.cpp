#include "sound/MidiRenderer.h"
#include "sound/FluidSynthLibrary.h"

#include <QFile>

#include <cmath>

namespace {

void quietLog(int, const char*, void*) {}

// FluidSynth reports a broken file on stderr and plays nothing; failures here are silent.
void silenceFluidLog(const FluidSynthLibrary& fluid)
{
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid.set_log_function(level, quietLog, nullptr);
}

} // namespace

MidiRenderer::MidiRenderer(const QString& soundFont) : fluid_(FluidSynthLibrary::get())
{
    if (!fluid_)
        return;
    silenceFluidLog(*fluid_);
    settings_ = fluid_->new_settings();
    if (!settings_)
        return;
    fluid_->settings_setnum(settings_, "synth.sample-rate", AudioEngine::kSampleRate);
    // The default gain (0.2) is far quieter than the WAV sounds beside it.
    fluid_->settings_setnum(settings_, "synth.gain", 0.8);
    fluid_->settings_setint(settings_, "synth.lock-memory", 0);
    fluid_->settings_setint(settings_, "synth.cpu-cores", 1);
    // Offline rendering: the player follows the samples written, not the wall clock.
    fluid_->settings_setstr(settings_, "player.timing-source", "sample");
    synth_ = fluid_->new_synth(settings_);
    if (!synth_)
        return;
    const QByteArray path = QFile::encodeName(soundFont);
    if (QFile::exists(soundFont))
        soundFontId_ = fluid_->synth_sfload(synth_, path.constData(), 1);
}

MidiRenderer::~MidiRenderer()
{
    if (synth_)
        fluid_->delete_synth(synth_);
    if (settings_)
        fluid_->delete_settings(settings_);
}

PcmPtr MidiRenderer::render(const QByteArray& midiFile)
{
    if (!isValid() || midiFile.size() < 14 || !midiFile.startsWith("MThd"))
        return nullptr;
    fluid_player_t* player = fluid_->new_player(synth_);
    if (!player)
        return nullptr;
    if (fluid_->player_add_mem(player, midiFile.constData(), std::size_t(midiFile.size())) != FLUID_OK
        || fluid_->player_play(player) != FLUID_OK) {
        fluid_->delete_player(player);
        return nullptr;
    }

    auto pcm = std::make_shared<PcmBuffer>();
    constexpr int kBlock = 1024;
    const std::int64_t tailFrames = std::int64_t(AudioEngine::kSampleRate) * kTailMs / 1000;
    const std::int64_t maxFrames = std::int64_t(AudioEngine::kSampleRate) * kMaxSeconds;
    const std::int64_t silenceFrames = std::int64_t(AudioEngine::kSampleRate) * kMaxSilenceSeconds;
    std::int64_t endFrame = -1;
    std::int64_t frames = 0;
    std::int64_t lastAudible = 0;   // the frame after the last one above the noise floor
    bool sounded = false;
    while (frames < maxFrames && (endFrame < 0 || frames < endFrame)) {
        pcm->samples.resize(std::size_t(frames + kBlock) * 2);
        float* out = pcm->samples.data() + frames * 2;
        if (fluid_->synth_write_float(synth_, kBlock, out, 0, 2, out, 1, 2) != FLUID_OK)
            break;
        for (int i = kBlock * 2 - 1; i >= 0; --i)
            if (std::fabs(out[i]) > 1e-4f) {
                lastAudible = frames + i / 2 + 1;
                break;
            }
        frames += kBlock;
        if (endFrame < 0 && frames - lastAudible > silenceFrames) {
            // Nothing more to hear before the file's far end: end as after its last note.
            endFrame = std::min(frames, lastAudible + tailFrames);
            break;
        }
        if (endFrame < 0) {
            // The player's status lingers for seconds after the music; its last
            // tick is where the music ends.
            const int status = fluid_->player_get_status(player);
            const int total = fluid_->player_get_total_ticks(player);
            const int tick = fluid_->player_get_current_tick(player);
            if (status == FLUID_PLAYER_DONE || (status == FLUID_PLAYER_PLAYING && tick >= total))
                endFrame = frames + tailFrames;
        }
    }
    fluid_->player_stop(player);
    fluid_->delete_player(player);
    fluid_->synth_all_sounds_off(synth_, -1);
    fluid_->synth_system_reset(synth_);

    if (endFrame >= 0 && frames > endFrame)
        frames = endFrame;
    pcm->samples.resize(std::size_t(frames) * 2);
    // The synthesiser's own noise floor is not a sound.
    for (float s : pcm->samples)
        if (std::fabs(s) > 1e-5f) {
            sounded = true;
            break;
        }
    if (!sounded)
        return nullptr;
    return pcm;
}
