#pragma once
// The stop-name window shown straight on the screen from a thread of its own.
// A scroll's frames then cost neither the GUI thread's event loop nor the
// toolkit's backing store: each is a shift of the window by the rows the strip
// moved and the few new rows, sent to the display server without waiting.
#include <QImage>
#include <QSize>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "controls/stopname/ChimeiScroll.h"
#include "controls/stopname/ChimeiStrip.h"

class DirectSurface;
class ScrollClock;

class ChimeiScreen {
public:
    // What the control shows, at zoom 1: the strip in its window, and the
    // control's own face around the window.
    struct Picture {
        ChimeiStrip strip;
        QRgb back = 0;
        QRgb face = 0;
        QSize window;
        QSize control;
        int zoom = 1;
    };

    // clock must be steady and safe to read from any thread.
    ChimeiScreen(std::unique_ptr<DirectSurface> surface, const ScrollClock& clock, std::shared_ptr<ChimeiCells> cells);
    ~ChimeiScreen();
    ChimeiScreen(const ChimeiScreen&) = delete;
    ChimeiScreen& operator=(const ChimeiScreen&) = delete;

    // Runs frames on a thread until destroyed.
    void start();
    // Hands over a new picture and/or changes the scroll, both at once.
    void publish(std::optional<Picture> picture, const std::function<void(ChimeiScroll&)>& change = {});
    // The window was exposed: show it again.
    void expose();
    // The scroll as it stands.
    ChimeiScroll scroll() const;

    // One frame at nowMs: runs the scroll, draws what changed. Returns the ms
    // until the next frame is due, or -1 when nothing moves until told.
    qint64 frame(qint64 nowMs);

private:
    void run();
    void draw(int top, bool full, bool exposed);
    void putRows(int from, int to, int top);

    std::unique_ptr<DirectSurface> surface_;
    const ScrollClock& clock_;
    std::shared_ptr<ChimeiCells> cells_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Picture> pending_;
    ChimeiScroll scroll_;
    qint64 wakeDueMs_ = -1;
    bool exposed_ = false;
    bool told_ = false;
    bool quit_ = false;
    std::thread thread_;

    // The drawing thread's own.
    Picture picture_; // empty until the first picture comes: nothing to draw
    QSize surfaceSize_;
    int paintedTop_ = 0;
    QImage windowRows_; // new rows of the window
    QImage band_;       // the same across the control, with its face
    QImage scaled_;     // the band at the zoom
};
