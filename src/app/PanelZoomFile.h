#pragma once
// The panel's zoom, kept in a small file of its own beside the settings file
// (<folder>/<model>.view.ini) so the settings file's layout stays as it is.
#include <QString>

class PanelZoomFile {
public:
    PanelZoomFile(const QString& folder, const QString& modelName);

    // 1 when the file is missing or holds anything but 1..4.
    int load() const;
    void save(int zoom) const;

    const QString& path() const { return path_; }

private:
    QString path_;
};
