/*
 * Gives the D-Bus connection a QObject with slots to deliver to, and forwards each slot to a
 * std::function, so that the caller can react with plain lambdas.
 */
#pragma once
// Receives the simulator's signals for fd-ctl; each handler is optional.
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

class SimulatorSignals : public QObject {
    Q_OBJECT
public:
    std::function<void(int, const QString&)> onStop;
    std::function<void(uint, bool, const QString&, qlonglong)> onDone;
    std::function<void(const QVariantMap&)> onState;

public Q_SLOTS:
    void stopChanged(int number, const QString& name);
    void commandDone(uint id, bool ok, const QString& reason, qlonglong timeMs);
    void stateChanged(const QVariantMap& state);
};
