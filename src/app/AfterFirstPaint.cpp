/*
 * An event filter, owned by the widget, waits for the first paint event or the timeout, then runs
 * the function once and deletes itself.
 */
#include "app/AfterFirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* widget, std::function<void()> f, int timeoutMs) : QObject(widget), f_(std::move(f))
    {
        widget->installEventFilter(this);
        QTimer::singleShot(timeoutMs, this, [this, widget] { run(widget); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            // The flush to the screen follows the paint events of this pass.
            QTimer::singleShot(0, this, [this, watched] { run(watched); });
        return false;
    }

private:
    void run(QObject* watched)
    {
        // Several paints and the timeout can each queue a run; the emptied f_ turns the later ones
        // into no-ops.
        if (!f_)
            return;
        watched->removeEventFilter(this);
        // The function runs from a local, since it may destroy the widget and this child with it.
        auto f = std::move(f_);
        f_ = nullptr;
        deleteLater();
        f();
    }

    std::function<void()> f_;
};

} // namespace

void runAfterFirstPaint(QWidget* widget, std::function<void()> f, int timeoutMs)
{
    new FirstPaintWatch(widget, std::move(f), timeoutMs);
}
