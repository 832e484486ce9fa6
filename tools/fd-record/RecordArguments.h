#pragma once
// fd-record's command line.
#include <QString>
#include <QStringList>
#include <optional>

#include "record/MediaEncoder.h"
#include "record/RecordRequest.h"

struct RecordArguments {
    RecordRequest request;
    QString scriptFile;
    QString route;     // --route: set at 0 s, before the script's first action
    QString section;
    QString gpsTrack;  // --gps: a ride's track whose fixes step the console by position
    QString gpsStart;  // --gps-start: where in the track the video's 0 s is
    bool verbose = false;
    bool help = false;

    struct Parsed;
    // The arguments without the program name; a usage error gives a text and no arguments.
    static Parsed parse(QStringList arguments);
    static const char* helpText();
};

struct RecordArguments::Parsed {
    std::optional<RecordArguments> arguments;
    QString error;
};
