#pragma once
// The panel's zoom, kept in a small file of its own beside the settings file
// (<folder>/<model>.view.ini) so the settings file's layout stays as it is.
#include <QString>

#include "core/SafeFile.h"

class PanelZoomFile {
public:
    PanelZoomFile(const QString& folder, const QString& modelName);

    // 1 when the file is missing or holds anything but 1..4.
    int load() const;
    // Through the safe writer: false, with the file and the reason, when it is not saved.
    bool save(int zoom, SafeFile::Error* error = nullptr) const;

    const QString& path() const { return path_; }

private:
    QString path_;
};
