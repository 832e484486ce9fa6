#pragma once
// fd-ctl over an MQTT broker (--mqtt URL): the same commands, sent to the simulator
// leading the bus, each waiting for its answer on a response topic of its own.
#include "CtlArguments.h"

namespace MqttCtl {

// The exit status: 0 done, 1 refused, no simulator leading the bus, or a broker
// that cannot be reached or refuses us.
int run(const CtlArguments& arguments);

} // namespace MqttCtl
