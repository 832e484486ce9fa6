#pragma once
// A settings file (.in4) from the text 'fd-data dump-settings' prints: every field
// by its control's name, in any order; the bytes are laid out in file order.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace SettingsBuild {

// False with the line named in error when a line is wrong or a field is missing.
bool build(const QByteArray& utf8, QByteArray& out, QString* error);

} // namespace SettingsBuild

namespace SettingsBuild {

// 'fd-data build-settings FILE.txt -o FILE.in4'; the result is the exit status.
int command(const QStringList& args);

} // namespace SettingsBuild
