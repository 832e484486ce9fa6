// The sound libraries, each opened once by its ABI name (given by the build).
#include <QtGlobal>
#include <optional>

#include "platform/SharedLibrary.h"
#include "sound/FluidSynthLibrary.h"
#include "sound/SdlLibrary.h"
#include "sound/SndfileLibrary.h"

namespace {

// Builds the symbol name from prefix and member at compile time: FD_RESOLVE(lib, t, SDL_, SetHint)
// resolves "SDL_SetHint" into t.SetHint. A member must therefore be spelled exactly as the library
// exports it after the prefix.
#define FD_RESOLVE(lib, table, prefix, member) lib.resolve(table.member, #prefix #member)

// All or nothing: a table leaves here only when the library reports itself complete. Otherwise the
// reason is logged and the caller gets nullopt, so a partly filled table is never handed out.
template <typename Table>
std::optional<Table> finish(const SharedLibrary& lib, Table table, const char* soname)
{
    if (lib.complete())
        return table;
    qWarning("sound: cannot use %s (%s)", soname, qUtf8Printable(lib.error()));
    return std::nullopt;
}

// Each symbol goes into the table before finish() judges the whole, so a new entry belongs above
// that call.
std::optional<SdlLibrary> loadSdl()
{
    SharedLibrary lib(FD_SONAME_SDL2);
    SdlLibrary t;
    FD_RESOLVE(lib, t, SDL_, SetHint);
    FD_RESOLVE(lib, t, SDL_, SetHintWithPriority);
    FD_RESOLVE(lib, t, SDL_, ResetHint);
    FD_RESOLVE(lib, t, SDL_, InitSubSystem);
    FD_RESOLVE(lib, t, SDL_, QuitSubSystem);
    FD_RESOLVE(lib, t, SDL_, GetCurrentAudioDriver);
    FD_RESOLVE(lib, t, SDL_, OpenAudioDevice);
    FD_RESOLVE(lib, t, SDL_, PauseAudioDevice);
    FD_RESOLVE(lib, t, SDL_, CloseAudioDevice);
    FD_RESOLVE(lib, t, SDL_, TLSCleanup);
    return finish(lib, t, FD_SONAME_SDL2);
}

std::optional<SndfileLibrary> loadSndfile()
{
    SharedLibrary lib(FD_SONAME_SNDFILE);
    SndfileLibrary t;
    FD_RESOLVE(lib, t, sf_, open);
    FD_RESOLVE(lib, t, sf_, open_virtual);
    FD_RESOLVE(lib, t, sf_, readf_float);
    FD_RESOLVE(lib, t, sf_, writef_float);
    FD_RESOLVE(lib, t, sf_, close);
    return finish(lib, t, FD_SONAME_SNDFILE);
}

std::optional<FluidSynthLibrary> loadFluidSynth()
{
    SharedLibrary lib(FD_SONAME_FLUIDSYNTH);
    FluidSynthLibrary t;
    FD_RESOLVE(lib, t, fluid_, set_log_function);
    // The constructor and destructor names carry "fluid" in the middle, which the prefix macro
    // cannot build, so they are spelled out.
    lib.resolve(t.new_settings, "new_fluid_settings");
    lib.resolve(t.delete_settings, "delete_fluid_settings");
    FD_RESOLVE(lib, t, fluid_, settings_setnum);
    FD_RESOLVE(lib, t, fluid_, settings_setint);
    FD_RESOLVE(lib, t, fluid_, settings_setstr);
    lib.resolve(t.new_synth, "new_fluid_synth");
    lib.resolve(t.delete_synth, "delete_fluid_synth");
    FD_RESOLVE(lib, t, fluid_, synth_sfload);
    FD_RESOLVE(lib, t, fluid_, synth_write_float);
    FD_RESOLVE(lib, t, fluid_, synth_all_sounds_off);
    FD_RESOLVE(lib, t, fluid_, synth_system_reset);
    lib.resolve(t.new_player, "new_fluid_player");
    lib.resolve(t.delete_player, "delete_fluid_player");
    FD_RESOLVE(lib, t, fluid_, player_add_mem);
    FD_RESOLVE(lib, t, fluid_, player_play);
    FD_RESOLVE(lib, t, fluid_, player_stop);
    FD_RESOLVE(lib, t, fluid_, player_get_status);
    FD_RESOLVE(lib, t, fluid_, player_get_total_ticks);
    FD_RESOLVE(lib, t, fluid_, player_get_current_tick);
    return finish(lib, t, FD_SONAME_FLUIDSYNTH);
}

} // namespace

// Loaded once per process, then only read: the tables never change.
const SdlLibrary* SdlLibrary::get()
{
    // The first call loads, and C++ makes other threads wait for that initialisation. A failure is
    // remembered too: later calls return nullptr without another attempt or warning.
    static const std::optional<SdlLibrary> table = loadSdl();
    // Points into the static table, so callers must not delete it.
    return table ? &*table : nullptr;
}

const SndfileLibrary* SndfileLibrary::get()
{
    static const std::optional<SndfileLibrary> table = loadSndfile();
    return table ? &*table : nullptr;
}

const FluidSynthLibrary* FluidSynthLibrary::get()
{
    // FluidSynth is opened at the first call here, not at program start, so a process that never
    // asks for it never loads it.
    static const std::optional<FluidSynthLibrary> table = loadFluidSynth();
    return table ? &*table : nullptr;
}
