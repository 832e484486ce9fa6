#include "sound/VoiceSettings.h"

#include <QSettings>

#include <algorithm>

VoiceSettings VoiceSettings::load(const QString& iniPath, const QString& defaultVoice)
{
    VoiceSettings v;
    v.voiceFile = defaultVoice;
    if (iniPath.isEmpty())
        return v;
    QSettings ini(iniPath, QSettings::IniFormat);
    v.voiceFile = ini.value(QStringLiteral("Voice/File"), defaultVoice).toString();
    // Out-of-range values from a hand-edited file fall back into open_jtalk's ranges.
    v.speed = std::clamp(ini.value(QStringLiteral("Voice/Speed"), 1.0).toDouble(), 0.5, 2.0);
    v.pitch = std::clamp(ini.value(QStringLiteral("Voice/Pitch"), 0.0).toDouble(), -12.0, 12.0);
    v.volume = std::clamp(ini.value(QStringLiteral("Voice/Volume"), 0.0).toDouble(), -20.0, 20.0);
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
