#pragma once
// ALSA prints its own errors to stderr while SDL probes for a sound card (eight
// lines at every start on a machine without one). The audio engine reports the
// outcome in one line of its own, so ALSA's printer is silenced.
void silenceAlsaErrors();
