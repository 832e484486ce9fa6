#include "app/AfterFirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* widget, std::function<void()> f) : QObject(widget), f_(std::move(f))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // The flush to the screen follows the paint events of this pass.
            QTimer::singleShot(0, watched, std::move(f_));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> f_;
};

} // namespace

void runAfterFirstPaint(QWidget* widget, std::function<void()> f)
{
    new FirstPaintWatch(widget, std::move(f));
}
