#pragma once
// The C library's character type made UTF-8 whatever the environment says (a bare "C",
// a legacy encoding, or a locale that is not installed). Qt takes every 8-bit text as
// UTF-8, but Xlib converts a window's title to WM_NAME by the C locale: under "C" the
// title that window managers, taskbars and xdotool read comes out garbled.
//
// Called once QApplication exists: its constructor applies the environment's locale.
namespace Utf8Locale {
// Keeps the language and country of LC_CTYPE where a UTF-8 form of it is installed,
// else C.UTF-8; as it was when the C library has no UTF-8 locale at all.
void ensure();
}
