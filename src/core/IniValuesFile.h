#pragma once
// Small files of keys and values in QSettings' INI form (the panel's size, the voice of
// the speech engine), replaced through the safe writer: QSettings formats the new file in
// a private temporary folder, and only the finished bytes go beside the target. Keys of
// the old file that are not set here stay as they were.
#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

#include "core/SafeFile.h"

namespace IniValuesFile {

using Values = std::vector<std::pair<QString, QVariant>>;

bool save(const QString& path, const Values& values, SafeFile::Error* error = nullptr);

// The simulator's own view file beside its settings file: <folder>/<model>.view.ini.
QString viewFilePath(const QString& folder, const QString& modelName);

} // namespace IniValuesFile
