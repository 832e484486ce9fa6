#pragma once
// The companion library: common dialogs, byte-string functions and the OS name.
// Texts are QString here; byte counts and positions are those of the code page 932 form.
#include <QString>
#include <array>
#include <cstdint>

#include "core/OleColor.h"

class QWidget;

// The date chooser's record: year, month, day of week, day, hour, minute, second, ms.
struct PickDate {
    std::int16_t wYear = 0;
    std::int16_t wMonth = 0;
    std::int16_t wDayOfWeek = 0;
    std::int16_t wDay = 0;
    std::int16_t wHour = 0;
    std::int16_t wMinute = 0;
    std::int16_t wSecond = 0;
    std::int16_t wMilliseconds = 0;
};

using CustomColourTable = std::array<OleColor, 17>;

// Digit settings dialog for a control of `keta` places. Returns 1 when confirmed;
// on cancel the three values are left as they came in.
std::int32_t Call_dlg100(QWidget* owner, std::int16_t keta, std::int16_t& zeroMode,
                         std::int16_t& shift, std::int16_t& fillZero);

// Modal box showing `text` (lines separated by CR LF).
std::int32_t Call_dlg110(QWidget* owner, std::int32_t kind, const QString& text);

// Modal date chooser; non-zero when confirmed, with year, month and day filled in.
std::int32_t Call_dlg111(QWidget* owner, PickDate& date);

// The operating system's name as text.
QString GetOsInfo();

// Number of bytes of the code page 932 form of text.
std::int32_t LenB_ASCII(const QString& text);

// Bytes start (1-based) .. start + length - 1 of the code page 932 form, fewer at
// the end, empty past the end; converted back to text.
QString MidB_ASCII(const QString& text, std::int32_t start, std::int32_t length);

// Modal open-file dialog. `filter` is description, NUL, pattern, NUL, ... , NUL.
// Returns the chosen path, empty on cancel.
QString KespFileDlg(QWidget* owner, std::int32_t flags, const QString& filter,
                    const QString& initialPath, const QString& title);

// Modal folder chooser; the folder, empty on cancel.
QString KespFolderDlg(QWidget* owner, const QString& title);

// Modal colour chooser; non-zero on OK with colour set. The custom table may change.
std::int32_t KespChooseColor(QWidget* owner, OleColor& colour, CustomColourTable& customColours);
