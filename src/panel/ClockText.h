#pragma once
#include <QString>

// Hour and minute of a time text "hh:mm:ss", as the panel clock reads them.
struct ClockDigits {
    int hour = 0;
    int minute = 0;

    static ClockDigits fromTimeText(const QString& text)
    {
        return {text.mid(0, 2).toInt(), text.mid(3, 2).toInt()};
    }
};
