#include "console/InputGate.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

InputGate::InputGate(QObject* parent) : QObject(parent) {}

InputGate::~InputGate()
{
    if (isClosed() && qApp)
        qApp->removeEventFilter(this);
}

void InputGate::guard(QWidget* window)
{
    windows_.emplace_back(window);
}

void InputGate::close(Mode mode)
{
    const bool wasClosed = isClosed();
    (mode == Mode::Refuse ? refusing_ : queuing_) += 1;
    changed(wasClosed);
}

void InputGate::open(Mode mode)
{
    int& depth = mode == Mode::Refuse ? refusing_ : queuing_;
    if (depth == 0)
        return;
    const bool wasClosed = isClosed();
    depth -= 1;
    changed(wasClosed);
}

void InputGate::changed(bool wasClosed)
{
    const bool closed = isClosed();
    if (closed == wasClosed)
        return;
    if (closed) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
        // Later, not inside open(): the handler that opened the gate finishes its
        // own step first, as it would before the blocked thread read its queue.
        if (!queue_.empty() && !replayPosted_) {
            replayPosted_ = true;
            QMetaObject::invokeMethod(this, &InputGate::replay, Qt::QueuedConnection);
        }
    }
    Q_EMIT closedChanged(closed);
}

InputGate::Outcome InputGate::submit(std::function<void()> action)
{
    if (isRefusing() || isFull())
        return Outcome::Refused;
    // Behind input that is still waiting, even when the gate has just opened.
    if (isClosed() || !queue_.empty()) {
        queue_.push_back({nullptr, nullptr, std::move(action)});
        if (!isClosed() && !replayPosted_) {
            replayPosted_ = true;
            QMetaObject::invokeMethod(this, &InputGate::replay, Qt::QueuedConnection);
        }
        return Outcome::Queued;
    }
    action();
    return Outcome::Done;
}

void InputGate::replay()
{
    replayPosted_ = false;
    // One at a time: an item that closes the gate again holds the rest back.
    while (!isClosed() && !queue_.empty()) {
        Pending p = std::move(queue_.front());
        queue_.pop_front();
        if (p.action)
            p.action();
        else if (p.target)
            QCoreApplication::sendEvent(p.target, p.event.get());
    }
}

bool InputGate::isGuarded(QObject* o) const
{
    auto* w = qobject_cast<QWidget*>(o);
    if (!w)
        return false;
    QWidget* top = w->window();
    for (const auto& g : windows_)
        if (g && g == top)
            return true;
    return false;
}

bool InputGate::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Close:
        if (!isGuarded(watched))
            break;
        if (isRefusing() || isFull()) {
            event->ignore();
            return true;
        }
        queue_.push_back({watched, std::unique_ptr<QEvent>(event->clone()), {}});
        // Accepted input does not travel on to the parents to be kept twice; an
        // accepted close would let the window go now.
        if (event->type() == QEvent::Close)
            event->ignore();
        else
            event->accept();
        return true;
    case QEvent::ShortcutOverride:
        if (isGuarded(watched)) {
            event->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
