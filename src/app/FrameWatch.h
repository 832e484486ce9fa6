#pragma once
// Runs a function once the window manager has put its frame (border, title bar)
// around a window that has just been shown, when the window's whole size on the
// screen is known; or after a short wait when no frame comes (no window manager).
#include <functional>

class QWidget;

void runWhenFramed(QWidget* window, std::function<void()> f);
