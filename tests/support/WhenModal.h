#pragma once
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <type_traits>

// Runs `act` on the modal dialog of type T as soon as it is up. A dialog the
// act leaves open is rejected, so a failed expectation never hangs the run.
template <class T = QDialog>
void whenModal(std::type_identity_t<std::function<void(T*)>> act, int triesLeft = 2000)
{
    QTimer::singleShot(5, [act = std::move(act), triesLeft]() mutable {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            act(w);
            if (w->isVisible())
                static_cast<QDialog*>(w)->reject();
        } else if (triesLeft > 0) {
            whenModal<T>(std::move(act), triesLeft - 1);
        }
    });
}
