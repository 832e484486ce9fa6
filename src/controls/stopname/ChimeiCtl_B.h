#pragma once
// Vertical 16 x 16 dot stop-name display; names of more than six cells scroll.
#include <QWidget>
#include <cstdint>

#include "core/OleColor.h"

class ScrollClock;

class ChimeiCtl_B : public QWidget {
    Q_OBJECT
public:
    // clock: time source of the scroll; nullptr uses the real monotonic clock.
    explicit ChimeiCtl_B(QWidget* parent = nullptr, ScrollClock* clock = nullptr);
    ~ChimeiCtl_B() override;

    OleColor BackColor() const;
    void setBackColor(OleColor c);
    OleColor ForeColor() const;
    void setForeColor(OleColor c);
    void Refresh();
    std::int16_t Speed() const;
    void setSpeed(std::int16_t v);
    std::int32_t ScrollStartWait() const;
    void setScrollStartWait(std::int32_t v);
    void DrawDot16(std::int32_t X, std::int32_t Y, const QString& strText);
    // Returns at once; a long name goes on scrolling until the next SetChimei.
    void SetChimei(const QString& text);
    std::int16_t Mode() const;
    void setMode(std::int16_t v);
    std::int16_t Appearance() const;
    void setAppearance(std::int16_t v);
    std::int16_t FontMode() const;
    void setFontMode(std::int16_t v);
    bool FontBold() const;
    void setFontBold(bool v);

private:
    struct Impl;
    Impl* d;
};
