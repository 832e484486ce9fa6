#include "sound/VoiceSettings.h"

#include <QSettings>

#include <algorithm>
#include <cmath>

#include "core/IniValuesFile.h"

namespace {

// A number from the file within [lo, hi]; anything else that is not a finite number
// (NaN, inf, text) reads as the default, which std::clamp alone would let through.
double bounded(const QVariant& value, double fallback, double lo, double hi)
{
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return fallback;
    return std::clamp(v, lo, hi);
}

} // namespace

VoiceSettings VoiceSettings::load(const QString& iniPath, const QString& defaultVoice)
{
    VoiceSettings v;
    v.voiceFile = defaultVoice;
    if (iniPath.isEmpty())
        return v;
    QSettings ini(iniPath, QSettings::IniFormat);
    v.voiceFile = ini.value(QStringLiteral("Voice/File"), defaultVoice).toString();
    // Out-of-range values from a hand-edited file fall back into open_jtalk's ranges.
    v.speed = bounded(ini.value(QStringLiteral("Voice/Speed"), 1.0), 1.0, 0.5, 2.0);
    v.pitch = bounded(ini.value(QStringLiteral("Voice/Pitch"), 0.0), 0.0, -12.0, 12.0);
    v.volume = bounded(ini.value(QStringLiteral("Voice/Volume"), 0.0), 0.0, -20.0, 20.0);
    return v;
}

bool VoiceSettings::save(const QString& iniPath, SafeFile::Error* error) const
{
    if (iniPath.isEmpty())
        return false;
    return IniValuesFile::save(iniPath,
                               {{QStringLiteral("Voice/File"), voiceFile},
                                {QStringLiteral("Voice/Speed"), speed},
                                {QStringLiteral("Voice/Pitch"), pitch},
                                {QStringLiteral("Voice/Volume"), volume}},
                               error);
}
