#pragma once
// Vertical 16 x 16 dot stop-name display; names of more than six cells scroll.
#include <QImage>
#include <QSize>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "controls/stopname/ChimeiScroll.h"
#include "controls/stopname/ChimeiStrip.h"
#include "core/OleColor.h"

class ChimeiScreen;
class DirectSurface;
class QPainter;
class ScrollClock;

// One widget stands for the window, the dot strip and the glyph scratch bitmap.
// The strip is kept as the pieces drawn on it (ChimeiStrip). Painting plots only
// the pieces the window shows (36 x 192 until Appearance is written at run time).
// A new control starts as a loaded one with nothing stored: BackColor &H808080,
// ForeColor &H00BEFF, Speed 5, ScrollStartWait 1500, Mode 2, Appearance 1,
// FontMode 0, FontBold False.
class ChimeiCtl_B : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStripWidth = ChimeiStrip::kWidth;
    static constexpr int kDotPitch = ChimeiStrip::kDotPitch;
    static constexpr int kCellLeft = 2;
    // Display rate of a moving scroll.
    static constexpr int kFrameIntervalMs = int(ChimeiScroll::kFrameIntervalMs);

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
    // At run time: sets the look, wipes the strip and resizes the window
    // (35 x 185 for 0, 37 x 195 otherwise).
    void setAppearance(std::int16_t v);
    // As the saved control is loaded: the look only, the window keeps its size.
    void loadAppearance(std::int16_t v);
    std::int16_t FontMode() const;
    void setFontMode(std::int16_t v);
    bool FontBold() const;
    void setFontBold(bool v);

    // Shown `zoom` times its size with square pixels; the control's geometry is
    // the caller's (the panel places it at its zoomed place).
    int zoom() const;
    void setZoom(int zoom);
    // Paints the control at `factor` times its own size onto p at the origin.
    void paintScaled(QPainter& p, int factor) const;

    // From now on the window is drawn straight on the screen, from a thread of
    // its own, when the display allows it (X11): a scroll's frames then cost
    // little. Call before the control is shown. Painting into other devices
    // (grab, paintScaled) is unchanged.
    void drawOnScreenWhereSupported();
    // From now on the window's pictures go to surface, from a thread of the
    // screen's own (which reads the scroll clock), or, with ownThread false, when
    // the caller runs screen()->frame() (tests). Painting into a device stays as
    // it is.
    void drawOn(std::unique_ptr<DirectSurface> surface, bool ownThread = true);
    ChimeiScreen* screen() const;
    QPaintEngine* paintEngine() const override;

    // Inspection, for tests and tools. stripImage() draws the whole strip: meant
    // for names of a few cells.
    QImage stripImage() const;
    int stripHeight() const;
    const ChimeiScroll& scroll() const;
    QSize windowSize() const;
    bool scrollTimerActive() const;
    // Runs the scroll up to the clock's present time and repaints when the strip
    // moved; the scroll timer calls it.
    void advanceScroll();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleTick();
    void updateStripRows(int top, int bottom);
    void startScreen();
    void stopScreen();
    // Hands the screen what the window shows (and the scroll); false when not
    // drawn on the screen.
    bool publish(bool withScroll);
    void pictureChanged();
    // Changes the scroll here and, drawn on the screen, where it runs.
    void changeScroll(const std::function<void(ChimeiScroll&)>& change);

    struct Impl;
    Impl* d;
};
