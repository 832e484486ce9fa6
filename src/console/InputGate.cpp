#include "console/InputGate.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

InputGate::InputGate(QObject* parent) : QObject(parent) {}

InputGate::~InputGate()
{
    if (depth_ > 0 && qApp)
        qApp->removeEventFilter(this);
}

void InputGate::guard(QWidget* window)
{
    windows_.emplace_back(window);
}

void InputGate::close()
{
    if (depth_++ == 0)
        qApp->installEventFilter(this);
}

void InputGate::open()
{
    if (depth_ > 0 && --depth_ == 0)
        qApp->removeEventFilter(this);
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
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::Close:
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
