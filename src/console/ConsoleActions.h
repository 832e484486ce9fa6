#pragma once
// Runs a ConsoleCommand on the console exactly as its buttons do: keypad entry and
// "リセット" with the lamp test, the step buttons, a jump to a stop (one step
// straight there: that stop's stepping sound, then its fares and name), display
// clear, backlight, the late-night check and the announcement buttons, all through
// the console's input gate. A message the console would show in a box comes back
// as the reason. Remote callers (D-Bus, MQTT) go through ConsoleCommandQueue, which
// bounds and orders them; scripts and position steps call run() directly.
#include <QString>
#include <functional>

#include "console/ConsoleCommand.h"

class frmCtl;

struct ActionResult {
    enum class Status { Done, Queued, Refused };
    Status status = Status::Done;
    QString reason;   // Refused: why, in the console's words

    bool refused() const { return status == Status::Refused; }
};

class ConsoleActions {
public:
    explicit ConsoleActions(frmCtl& console) : console_(console) {}

    // Runs the command now (Done), behind a synchronous sound (Queued), or not
    // at all (Refused: the lamp test, a disabled button, the console's message).
    // `whenRun` is called exactly once with Done or Refused once the command has
    // really run: before run() returns unless it was queued. A queued command
    // whose console is gone is never run and `whenRun` is not called.
    ActionResult run(const ConsoleCommand& command, std::function<void(const ActionResult&)> whenRun = {});

    // Runs the command at once without asking the input gate: for a caller that
    // keeps its own line of commands and knows the console is free
    // (ConsoleCommandQueue). Done or Refused.
    ActionResult perform(const ConsoleCommand& command);

    // The reason given for input refused during the lamp test.
    static QString lampTestReason();

private:
    frmCtl& console_;
};
