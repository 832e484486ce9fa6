#pragma once
// Runs a function once a widget has painted for the first time, after the
// painted picture has gone to the screen (the next turn of the event loop), or
// after `timeoutMs` when no paint comes (a window that is never mapped): what
// waits for it must not wait for ever.
#include <functional>

class QWidget;

void runAfterFirstPaint(QWidget* widget, std::function<void()> f, int timeoutMs = 5000);
