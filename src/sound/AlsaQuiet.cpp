#include "sound/AlsaQuiet.h"

#include <alsa/asoundlib.h>

#include "platform/SharedLibrary.h"

namespace {

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

} // namespace

void silenceAlsaErrors()
{
    // SDL opens the same libasound.so.2, so the handler set here is the one it meets;
    // the library stays open, with the handler, for the life of the process.
    SharedLibrary alsa(FD_SONAME_ALSA);
    decltype(&snd_lib_error_set_handler) setHandler = nullptr;
    alsa.resolve(setHandler, "snd_lib_error_set_handler");
    if (setHandler)
        setHandler(&ignoreAlsaError);
}
