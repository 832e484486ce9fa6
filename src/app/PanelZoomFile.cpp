/*
 * Keeps the zoom under one INI key, which load() and save() must both name alike.
 */
#include "app/PanelZoomFile.h"

#include <QSettings>

#include "core/IniValuesFile.h"
#include "panel/Form1.h"

PanelZoomFile::PanelZoomFile(const QString& folder, const QString& modelName)
    : path_(IniValuesFile::viewFilePath(folder, modelName))
{
}

int PanelZoomFile::load() const
{
    const QSettings file(path_, QSettings::IniFormat);
    bool ok = false;
    const int zoom = file.value(QStringLiteral("Panel/Zoom"), 1).toInt(&ok);
    // Text that is no number clears ok and 0 fails the range: both give 1.
    return ok && zoom >= 1 && zoom <= Form1::kMaxZoom ? zoom : 1;
}

bool PanelZoomFile::save(int zoom, SafeFile::Error* error) const
{
    return IniValuesFile::save(path_, {{QStringLiteral("Panel/Zoom"), zoom}}, error);
}
