/*
 * Matches only the last three characters, with no dot needed, so "xwav" is WaveAudio; an empty
 * path gives None.
 */
#include "sound/SoundDeviceType.h"

SoundDeviceType soundDeviceTypeOf(const QString& path)
{
    const QString ending = path.right(3).toUpper().trimmed();
    if (ending == u"WAV")
        return SoundDeviceType::WaveAudio;
    if (ending == u"MP3")
        return SoundDeviceType::MpegVideo;
    if (ending == u"MID")
        return SoundDeviceType::Sequencer;
    return SoundDeviceType::None;
}
