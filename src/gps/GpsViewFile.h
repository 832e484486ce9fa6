#pragma once
// "位置で送る" kept in the simulator's own view file beside the settings file
// (<folder>/<model>.view.ini, section [Gps]), never in the settings file itself.
#include <QString>
#include <optional>

class GpsViewFile {
public:
    GpsViewFile(const QString& folder, const QString& modelName);

    // The stored choice; none when the file or the key is missing.
    std::optional<bool> stepByPosition() const;
    // Writes the choice, keeping the file's other lines; false with the reason.
    bool setStepByPosition(bool on, QString* error) const;

    const QString& path() const { return path_; }

private:
    QString path_;
};
