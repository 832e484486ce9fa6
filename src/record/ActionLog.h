#pragma once
// What the console did, with its times, kept so that it can be written as a
// recording script: fd-record renders a live session again from it, exactly
// and faster than it was played.
//
// Logged are the presses a script can make: route setting ("リセット" that
// set a route), the step buttons, jumps to a stop, display clear, backlight,
// late-night fares and the announcement buttons, at the moment the console ran
// them (an input held behind a sound counts when it ran; one dropped in the
// lamp test, or a press of a disabled button, is no action).
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "console/ConsoleCommand.h"

class frmCtl;

class ActionLog : public QObject {
    Q_OBJECT
public:
    struct Entry {
        qint64 ms = 0;   // from the log's start
        ConsoleCommand command;
    };
    // The time of the log's start and what the console showed then.
    struct Start {
        int backlight = 0;
        bool lateNight = false;
        QString settingsFile;   // for the header's fd-record command; may be empty
    };

    // Watches the console from now on; time 0 is now.
    explicit ActionLog(frmCtl& console, QObject* parent = nullptr);

    // Milliseconds on a steady clock; tests move one by hand. Set before anything happens.
    void setClock(std::function<qint64()> ms);
    qint64 nowMs() const;
    void setSettingsFile(const QString& file) { start_.settingsFile = file; }

    const std::vector<Entry>& entries() const { return entries_; }
    void add(const ConsoleCommand& command);

    // The log as a script: the state at the start at 0 s, every action up to
    // `endMs`, then "end" there; with `startMs`, a "start" line there, so that the
    // video begins then. `note` goes into the header as comments.
    QString script(qint64 endMs, const QString& note = {}, std::optional<qint64> startMs = {}) const;
    // "12.345"
    static QString seconds(qint64 ms);

    // A session longer than a script may be keeps no more actions.
    static constexpr std::size_t kMaxEntries = 250000;

Q_SIGNALS:
    void added();

private:
    void watch(frmCtl& console);

    std::function<qint64()> clock_;
    qint64 epoch_ = 0;
    Start start_;
    std::vector<Entry> entries_;
    bool full_ = false;
};
