#pragma once
// fd-ctl's command line: the options and the command words, checked before
// anything talks to the bus.
#include <QString>
#include <QStringList>
#include <optional>

#include "console/ConsoleCommand.h"
#include "mqtt/MqttUrl.h"

struct CtlArguments {
    enum class Kind { Help, Version, Console, State, WaitStop, Watch };

    Kind kind = Kind::Help;
    QString instance;
    bool json = false;
    std::optional<ConsoleCommand> command;   // Console
    int stop = 0;                            // WaitStop
    std::optional<double> timeoutSeconds;
    std::optional<MqttUrl> mqtt;             // through this broker instead of the session bus    // WaitStop; none: until the stop or the simulator's end

    struct Parsed;
    static Parsed parse(const QStringList& arguments);   // without the program name
};

struct CtlArguments::Parsed {
    std::optional<CtlArguments> arguments;
    QString error;   // a usage error
};
