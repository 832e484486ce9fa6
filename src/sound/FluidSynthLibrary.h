#pragma once
// The FluidSynth functions of the MIDI renderer, from the library opened when
// the first MIDI sound is rendered.
#include <fluidsynth.h>

struct FluidSynthLibrary {
    decltype(&fluid_set_log_function) set_log_function = nullptr;
    decltype(&new_fluid_settings) new_settings = nullptr;
    decltype(&delete_fluid_settings) delete_settings = nullptr;
    decltype(&fluid_settings_setnum) settings_setnum = nullptr;
    decltype(&fluid_settings_setint) settings_setint = nullptr;
    decltype(&fluid_settings_setstr) settings_setstr = nullptr;
    decltype(&new_fluid_synth) new_synth = nullptr;
    decltype(&delete_fluid_synth) delete_synth = nullptr;
    decltype(&fluid_synth_sfload) synth_sfload = nullptr;
    decltype(&fluid_synth_write_float) synth_write_float = nullptr;
    decltype(&fluid_synth_all_sounds_off) synth_all_sounds_off = nullptr;
    decltype(&fluid_synth_system_reset) synth_system_reset = nullptr;
    decltype(&new_fluid_player) new_player = nullptr;
    decltype(&delete_fluid_player) delete_player = nullptr;
    decltype(&fluid_player_add_mem) player_add_mem = nullptr;
    decltype(&fluid_player_play) player_play = nullptr;
    decltype(&fluid_player_stop) player_stop = nullptr;
    decltype(&fluid_player_get_status) player_get_status = nullptr;
    decltype(&fluid_player_get_total_ticks) player_get_total_ticks = nullptr;
    decltype(&fluid_player_get_current_tick) player_get_current_tick = nullptr;

    // nullptr when the library or one of these functions is missing (said once on stderr).
    static const FluidSynthLibrary* get();
};
