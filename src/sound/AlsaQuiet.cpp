#include "sound/AlsaQuiet.h"

#include <alsa/asoundlib.h>

namespace {

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

} // namespace

void silenceAlsaErrors()
{
    // SDL loads the same libasound.so.2, so the handler set here is the one it meets.
    snd_lib_error_set_handler(&ignoreAlsaError);
}
