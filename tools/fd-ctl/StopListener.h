#pragma once
// Receives the simulator's StopChanged signal for fd-ctl.
#include <QObject>
#include <QString>
#include <functional>

class StopListener : public QObject {
    Q_OBJECT
public:
    std::function<void(int, const QString&)> onStop;

public Q_SLOTS:
    void stopChanged(int number, const QString& name);
};
