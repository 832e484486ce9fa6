/*
 * Hands each stop to onStop, or ignores it when none is set.
 */
#include "StopListener.h"

void StopListener::stopChanged(int number, const QString& name)
{
    if (onStop)
        onStop(number, name);
}
