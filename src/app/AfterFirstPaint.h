#pragma once
// Runs a function once a widget has painted for the first time, after the
// painted picture has gone to the screen (the next turn of the event loop).
#include <functional>

class QWidget;

void runAfterFirstPaint(QWidget* widget, std::function<void()> f);
