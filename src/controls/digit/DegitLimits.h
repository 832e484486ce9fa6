#pragma once
// Cell sizes and the range fitting that the digit control's setters apply.
#include <QSize>

class DegitLimits {
public:
    static constexpr int kMinKeta = 1;
    static constexpr int kMaxKeta = 15;
    static constexpr int kDefaultKeta = 4;

    // Cell width and control height of a DegitSize; unknown sizes use size 0.
    static constexpr QSize cellSize(int degitSize)
    {
        switch (degitSize) {
        case 1: return QSize(17, 26);
        case 2: return QSize(19, 29);
        case 3: return QSize(11, 15);
        default: return QSize(13, 20);
        }
    }

    static constexpr int fitKeta(int v) { return v >= kMinKeta && v <= kMaxKeta ? v : kDefaultKeta; }
    static constexpr int fitDegitSize(int v) { return v >= 1 && v <= 3 ? v : 0; }
    // Negative modes are kept: they select no zero rule.
    static constexpr int fitZeroMode(int v) { return v >= 4 ? 0 : v; }
    static constexpr int fitShift(int v, int keta)
    {
        return v < 0 ? 0 : (v > keta - 1 ? (keta - 1 < 0 ? 0 : keta - 1) : v);
    }
    // No lower bound here; the drawing treats a negative fill as none.
    static constexpr int fitFillZero(int v, int keta) { return v > keta ? keta : v; }
};
