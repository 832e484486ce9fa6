#pragma once
// Runs a ConsoleCommand on the console exactly as its buttons do: keypad entry and
// "リセット" with the lamp test, the step buttons, display clear, backlight, the
// late-night check and the announcement buttons, all through the console's input
// gate. A message the console would show in a box comes back as the reason.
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

    // The reason given for input refused during the lamp test.
    static QString lampTestReason();

private:
    frmCtl& console_;
};
