#pragma once
// fd-ctl's command line: the options and the command words, checked before
// anything talks to the bus.
#include <QString>
#include <QStringList>
#include <optional>

#include "console/ConsoleCommand.h"
#include "mqtt/MqttUrl.h"

struct CtlArguments {
    enum class Kind { Help, Version, Console, State, WaitStop, Watch, Cancel };

    // wait-stop without --timeout gives up after this long.
    static constexpr double kDefaultWaitSeconds = 60;

    Kind kind = Kind::Help;
    QString instance;
    bool json = false;
    bool wait = true;                        // Console: wait for the command's outcome
    std::optional<ConsoleCommand> command;   // Console
    int stop = 0;                            // WaitStop
    // WaitStop: how long at most (kDefaultWaitSeconds when not given); Console: how long
    // to wait for the outcome, none: until it comes (the line of commands is bounded).
    std::optional<double> timeoutSeconds;
    std::optional<MqttUrl> mqtt;             // through this broker instead of the session bus

    struct Parsed;
    static Parsed parse(const QStringList& arguments);   // without the program name
};

struct CtlArguments::Parsed {
    std::optional<CtlArguments> arguments;
    QString error;   // a usage error
};
