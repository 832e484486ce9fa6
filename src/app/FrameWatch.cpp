#include "app/FrameWatch.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// The window manager frames a window within a few event-loop turns of its mapping;
// a second is far more than any takes.
constexpr int kCheckMs = 10;
constexpr int kChecks = 100;

void check(QPointer<QWidget> window, std::function<void()> f, int left)
{
    if (!window)
        return;
    const bool framed = window->frameGeometry().size() != window->size();
    if (framed || left <= 0) {
        f();
        return;
    }
    QTimer::singleShot(kCheckMs, window, [window, f = std::move(f), left]() mutable {
        check(window, std::move(f), left - 1);
    });
}

} // namespace

void runWhenFramed(QWidget* window, std::function<void()> f)
{
    check(QPointer<QWidget>(window), std::move(f), kChecks);
}
