#include "sound/VoiceSettings.h"

#include <QSettings>

#include <algorithm>
#include <cmath>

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

bool VoiceSettings::save(const QString& iniPath) const
{
    if (iniPath.isEmpty())
        return false;
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.setValue(QStringLiteral("Voice/File"), voiceFile);
    ini.setValue(QStringLiteral("Voice/Speed"), speed);
    ini.setValue(QStringLiteral("Voice/Pitch"), pitch);
    ini.setValue(QStringLiteral("Voice/Volume"), volume);
    ini.sync();
    return ini.status() == QSettings::NoError;
}
