#pragma once
// The fare display panel: borderless, 523 x 240, its background the panel picture,
// with the six fare digits, the ticket-number row and the vertical stop-name display.
#include <QImage>
#include <QWidget>
#include <memory>
#include <array>
#include <optional>
#include <vector>

#include "panel/PanelLabel.h"
#include "settings/ConsoleSettings.h"

class ChimeiCtl_B;
class PanelArtworkJob;
class M_Degit;
class QPainter;
class QScreen;
class QTimer;
class ScrollClock;

// The panel's face: the picture and the controls on it, `zoom` times its size.
class PanelSurface : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    const QImage& picture() const { return picture_; }
    void setPicture(const QImage& picture);
    // The built-in artwork is a pixel narrower than the panel: continue its right edge.
    void setContinueRightEdge(bool on);
    int zoom() const { return zoom_; }
    void setZoom(int zoom);
    // The picture at `factor` times its size, grey where a smaller one leaves room.
    void paintScaled(QPainter& p, int factor) const;

Q_SIGNALS:
    // The left button went down on the background, not on a control.
    void backgroundPressed(QPoint globalPos);
    void backgroundMoved(QPoint globalPos);
    void backgroundReleased();
    void contextMenuRequested(QPoint globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Where the picture's last column is repeated, in picture pixels; empty when not.
    QRect rightEdge() const;

    QImage picture_;
    bool continueRightEdge_ = false;
    int zoom_ = 1;
    std::optional<QPoint> rightPressAt_;
};

class Form1 : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 523;
    static constexpr int kHeight = 240;
    static constexpr int kMaxZoom = 4;

    // With artworkLater, the built-in pictures (imgRes[0]) are still being drawn when the
    // constructor returns: takeArtwork() (or the first setPicture) waits for them.
    explicit Form1(QWidget* parent = nullptr, ScrollClock* scrollClock = nullptr, bool artworkLater = false);
    ~Form1() override;

    std::array<M_Degit*, 7> Degit{};          // 1..6 fare digits; 0 hidden
    std::array<PanelLabel*, 7> lblSeiriNum{}; // 1..6 ticket numbers; 0 hidden
    std::array<M_Degit*, 2> TimeDegit{};      // hidden clock
    ChimeiCtl_B* ChimeiCtl = nullptr;
    QTimer* Timer1 = nullptr;
    std::array<QImage, 3> imgRes;             // built-in pictures of the backlight modes

    // The background picture; a smaller one shows from the top-left on grey.
    const QImage& Picture() const { return surface_->picture(); }
    // Over the built-in artwork the ticket numbers cover its station names, and
    // the column right of it continues its border.
    void setPicture(const QImage& picture);
    void takeArtwork();

    PanelPosition GetFormInfo() const;
    void SetFormInfo(const PanelPosition& position);
    // The window region belongs to the window and goes with it.
    void DeleteRgn() {}
    // Rounded-rectangle window region over the client area, corner ellipse 2 x 2.
    void applyWindowRegion();

    // What the clock tick shows for a time text "hh:mm:ss".
    void Timer1_Timer(const QString& timeText);

    // The panel shown 1 to 4 times its size, pixels kept square and sharp:
    // every control paints itself scaled (no scene, no extra thread).
    int zoom() const { return zoom_; }
    void setZoom(int zoom);
    // The panel `zoom` times its size fits on a screen of `screen` pixels.
    static bool zoomFits(int zoom, QSize screen)
    {
        return kWidth * zoom <= screen.width() && kHeight * zoom <= screen.height();
    }
    // The panel as it shows, drawn `factor` times its size (whatever the zoom on
    // screen) onto p from its origin, or into a new image.
    void renderPanel(QPainter& p, int factor) const;
    QImage panelImage(int factor) const;

    PanelSurface* surface() const { return surface_; }

    // The passenger screen: the panel alone on `screen`, scaled by the largest
    // whole factor that fits, centred on black. Esc or the menu leaves it; the
    // place and the zoom of the window come back as they were.
    void showPassengerScreen(QScreen* screen);
    void leavePassengerScreen();
    bool isPassengerScreen() const { return normal_.has_value(); }

    // Which of the recording items the context menu offers.
    void setRecording(bool recording) { recording_ = recording; }
    bool recording() const { return recording_; }

Q_SIGNALS:
    void Degit_DblClick(int index);
    // The panel has no close box; a close request goes to the console.
    void closeRequested();
    void zoomChanged(int zoom);
    void passengerScreenChanged(bool on);
    // The context menu's "録画開始…" and "録画停止".
    void recordStartRequested();
    void recordStopRequested();
    // The context menu's "ヘルプ" (and F1).
    void helpRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void startDrag(QPoint globalPos);
    void showContextMenu(QPoint globalPos);

    // Place at zoom 1 of a control that the panel positions (digits, stop name).
    struct Placed {
        QWidget* widget;
        QPoint place;
        QSize size; // empty: the control sizes itself
    };
    void placeControls();
    void applyZoom(int zoom);

    // The window as it was before the passenger screen.
    struct NormalPlace {
        QPoint pos;
        int zoom = 1;
    };
    std::optional<NormalPlace> normal_;

    PanelSurface* surface_ = nullptr;
    QImage face_;   // the built-in artwork without its station names
    std::unique_ptr<PanelArtworkJob> artworkJob_;
    std::vector<Placed> placed_;
    int zoom_ = 1;
    bool recording_ = false;
    // Manual drag where the window manager offers no system move.
    bool dragging_ = false;
    QPoint dragOffset_;
};
