#pragma once
// A native child window drawn outside the toolkit's backing store. Pictures go
// to a buffer the display server keeps, and present() shows it: a frame costs a
// few small requests and no round trip, from any thread.
#include <QImage>
#include <QPoint>
#include <QSize>
#include <memory>

class QWidget;

class DirectSurface {
public:
    virtual ~DirectSurface() = default;
    // The buffer's size; what it holds is undefined after a change.
    virtual void resize(QSize size) = 0;
    // Copies image (QImage::Format_RGB32) into the buffer, its top-left corner at `at`.
    virtual void put(const QImage& image, QPoint at) = 0;
    // Moves the buffer's top `rows` rows up by dy; the dy rows above `rows` keep
    // what they held.
    virtual void scrollUp(int dy, int rows) = 0;
    // Shows the buffer in the window and sends what is queued.
    virtual void present() = 0;
};

namespace X11Surface {
// Whether the application runs on an X11 display whose pixels take
// QImage::Format_RGB32 as they are (24 or 32 bits deep, 8 bits a channel).
bool available();
// The surface of widget, which must have a native window (Qt::WA_NativeWindow);
// nullptr when not available(). Made on the GUI thread; used from any one thread.
std::unique_ptr<DirectSurface> forWidget(QWidget& widget);
} // namespace X11Surface
