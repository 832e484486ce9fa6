#pragma once
// The libsndfile functions of the sound decoder and the sample sounds, from the
// library opened when the first sound file is read or written.
#include <sndfile.h>

struct SndfileLibrary {
    decltype(&sf_open) open = nullptr;
    decltype(&sf_open_virtual) open_virtual = nullptr;
    decltype(&sf_readf_float) readf_float = nullptr;
    decltype(&sf_writef_float) writef_float = nullptr;
    decltype(&sf_close) close = nullptr;

    // nullptr when the library or one of these functions is missing (said once on stderr).
    static const SndfileLibrary* get();
};
