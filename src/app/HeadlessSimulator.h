#pragma once
// The simulator's own windows for the command-line tools, without a display:
// a private settings folder (a settings file given is copied, never written),
// every message box noted and closed at once, time and sound from the caller.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "app/Simulator.h"

class QImage;
class QWidget;
class frmCtl;

class HeadlessSimulator {
public:
    enum Exit { kOk = 0, kUnusable = 1, kUsage = 2 };

    struct Setup {
        QString settingsFile;                 // a .in4 to start from; empty: the defaults
        ScrollClock* scrollClock = nullptr;
        SequenceTimer* sequenceTimer = nullptr;
        std::unique_ptr<AudioEngine> audio;   // nullptr: a mixer without output
        std::function<std::unique_ptr<SpeechEngine>()> speechFactory;  // nullptr: no speech
    };

    struct Started {
        std::unique_ptr<HeadlessSimulator> simulator;  // null on failure
        int exit = kOk;
        QString error;
        QStringList notes;   // worth telling, but the run goes on
    };

    // Needs a QApplication. Runs the panel's start-up.
    static Started start(Setup setup);
    ~HeadlessSimulator();

    Simulator& simulator() { return *sim_; }
    // The message boxes shown so far ("title: text"), and forgets them.
    QStringList takeMessages();
    bool messagesShown() const;

    // Keys route and section in where the console shows its entry (the keypad
    // when the lists are at the back) and presses that frame's "リセット".
    static void enterRoute(frmCtl& console, const QString& route, const QString& section);

    // What a window shows: pixels outside its region are transparent.
    static QImage grabWindow(QWidget& window);

private:
    class MessageWatcher;
    HeadlessSimulator();

    QTemporaryDir folder_;
    std::unique_ptr<MessageWatcher> watcher_;
    std::unique_ptr<Simulator> sim_;
};
