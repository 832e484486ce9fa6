#pragma once
// What fd-snapshot is asked to draw, read from its command line.
#include <QString>
#include <QStringList>
#include <optional>

struct SnapshotRequest {
    QString output;                 // the panel's PNG, if asked for
    QString consoleOutput;          // the console's PNG, if asked for
    QString previewOutput;          // the ticket preview's PNG, if asked for
    QString dataFolder;             // fare folder; empty: as the settings have it
    bool dataFolderGiven = false;
    QString route;                  // 1 to 5 digits, as entered on the console
    QString section = QStringLiteral("1");   // 1 to 3 digits
    std::optional<int> stop;        // the stop to show, from 1; none: the start section's
    std::optional<int> backlight;   // 0 OFF, 1 ON1, 2 ON2; none: as the settings have it
    bool lateNight = false;
    QString settingsFile;           // a settings file (.in4) to start from
    QString plugin;                 // a ticket plug-in (.4SP) to use
    QString fixedDate;              // the ticket's fixed date "yyyy/mm/dd"
    int scrollMs = 0;               // scroll time run before the picture is taken
    int scale = 1;
    bool verbose = false;
    bool help = false;

    static constexpr int kMaxScale = 16;
    static constexpr int kMaxScrollMs = 10 * 60 * 1000;

    struct Parsed;
    // Reads the arguments (without the program name). On a usage error the
    // result has an error text and no request.
    static Parsed parse(const QStringList& arguments);

    static const char* helpText();
};

struct SnapshotRequest::Parsed {
    std::optional<SnapshotRequest> request;
    QString error;
};
