#pragma once
#include <QString>
#include <cstdint>

// One announcement: the text to speak and its two flags.
struct TapeItem {
    QString Text;
    std::int16_t StepFlag = 0;   // 1: the fare display steps with the button
    std::int16_t SoundFlag = 0;  // 1..3: before-announcement sound txtSelectSound[4..6]
};
