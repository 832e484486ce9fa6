/*
 * Passes each signal on to the handler set for it and drops the signal when there is none.
 */
#include "SimulatorSignals.h"

void SimulatorSignals::stopChanged(int number, const QString& name)
{
    if (onStop)
        onStop(number, name);
}

void SimulatorSignals::commandDone(uint id, bool ok, const QString& reason, qlonglong timeMs)
{
    if (onDone)
        onDone(id, ok, reason, timeMs);
}

void SimulatorSignals::stateChanged(const QVariantMap& state)
{
    if (onState)
        onState(state);
}
