#pragma once
// Walks a window's Tab chain with real Tab presses, the way a user moves the focus,
// and measures for every stop how its control looks with the focus against without.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <vector>

struct FocusStop {
    QWidget* widget = nullptr;
    QString name;
    int markPixels = 0;   // pixels clearly different between the focused and the unfocused grab
};

inline QString focusStopName(const QWidget* w)
{
    QString text = w->property("text").toString();
    if (text.isEmpty())
        text = w->property("title").toString();
    text.replace(u'\n', u' ');
    return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
         + (text.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(text));
}

// Pixels whose colour moved by at least a quarter of a channel's range: a mark a user sees.
inline int clearlyDifferentPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int d = std::max({std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                                    std::abs(qBlue(p[col]) - qBlue(q[col]))});
            n += d >= 64;
        }
    }
    return n;
}

inline void pressTab(QWidget* window)
{
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : window, &release);
    QApplication::processEvents();
}

// Every stop once, in Tab order, from the one after the focus. The window is made active first.
inline std::vector<FocusStop> walkTabChain(QWidget* window, int maxStops = 200)
{
    window->activateWindow();
    QElapsedTimer t;
    t.start();
    while (!window->isActiveWindow() && t.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    std::vector<FocusStop> stops;
    QImage focused;
    for (int i = 0; i <= maxStops; ++i) {
        pressTab(window);
        if (!stops.empty())
            stops.back().markPixels = clearlyDifferentPixels(focused, stops.back().widget->grab().toImage());
        QWidget* now = QApplication::focusWidget();
        if (stops.size() == 1 && now == stops.front().widget) {
            // The only stop keeps the focus: compared with no focus at all. A default
            // button wears the focus frame anyway, so it is compared as an ordinary one.
            now->clearFocus();
            auto* button = qobject_cast<QPushButton*>(now);
            const bool wasDefault = button && button->isDefault();
            if (wasDefault)
                button->setDefault(false);
            stops.back().markPixels = clearlyDifferentPixels(focused, now->grab().toImage());
            if (wasDefault)
                button->setDefault(true);
            break;
        }
        if (!now || !window->isAncestorOf(now) || (!stops.empty() && now == stops.front().widget))
            break;
        stops.push_back({now, focusStopName(now), 0});
        focused = now->grab().toImage();
    }
    return stops;
}
