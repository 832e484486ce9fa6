#pragma once
// Owns one instance of every module and window and runs the start-up sequence.
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "preview/SetPlgin.h"
#include "sound/AudioEngine.h"
#include "sound/SpeechEngine.h"

class DataIo;
class Form1;
class QWidget;
class ScrollClock;
class SequenceTimer;
class SettingsStore;
class frmCtl;
class frmOption;
class mdlIniIo;
class mdlM_Tape;
class mdlSndAPI;

class Simulator {
public:
    struct Options {
        QString modelName = QStringLiteral("FD-630");
        QString settingsFolder;                     // where <model>.in4 lives
        QString settingsFile;                       // instead: this file (its folder takes the side files)
        // Read while there is no settings file yet (the sample settings); its window places are not used.
        QString startSettingsFile;
        QString guideFile;                          // the guide F1 opens; "": none installed
        ScrollClock* scrollClock = nullptr;         // nullptr: real time
        SequenceTimer* sequenceTimer = nullptr;     // nullptr: real timers
        std::unique_ptr<AudioEngine> audio;         // nullptr: the default device
        // nullptr: Open JTalk when installed
        std::function<std::unique_ptr<SpeechEngine>()> speechFactory;
        // Wraps the engine the factory made (one that reports what is spoken); may be empty.
        std::function<std::unique_ptr<SpeechEngine>(std::unique_ptr<SpeechEngine>)> speechWrapper;
        std::function<void()> quit;                 // nullptr: QCoreApplication::exit
        // The console shows, and the default audio output is chosen, once the panel has
        // painted: the panel is on the screen first.
        bool consoleAfterPanelPaint = false;
        // The stop name is drawn straight on the screen, where the display allows it.
        bool stopNameOnScreen = false;
        // The panel alone, driven from elsewhere: the console is built but never shown,
        // and the settings file is only read.
        bool panelOnly = false;
        // The console's actions as a recording script, kept up to date in this file.
        QString actionLogFile;
    };

    explicit Simulator(Options options);
    ~Simulator();

    // The panel's load: defaults, console and options, placement, region, settings file.
    void Form1_Load();

    Form1& panel() { return *panel_; }
    frmCtl& console();
    frmOption& options();
    SettingsStore& settings() { return *settings_; }
    DataIo& data() { return *data_; }
    mdlSndAPI& sound() { return *snd_; }
    mdlIniIo& ini() { return *ini_; }

    void SetProp();
    void SaveIni();
    std::int32_t SetPlgin(const QString& path);

private:
    void Degit_DblClick(int index);
    static void keepOnScreen(QWidget& window);
    static QPoint consoleStartPlace(const QWidget& console);
    void showConsole(bool placeLoaded);
    void placeConsole(bool placeLoaded);
    void openGuide();

    Options opt_;
    std::unique_ptr<SequenceTimer> ownTimer_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<DataIo> data_;
    std::unique_ptr<AudioEngine> audio_;
    std::unique_ptr<mdlSndAPI> snd_;
    std::unique_ptr<Form1> panel_;
    std::unique_ptr<frmOption> options_;
    // The options page's part of a plug-in loaded before the dialog was first built.
    std::optional<PluginListing> pendingPluginListing_;
    std::unique_ptr<frmCtl> console_;
    std::unique_ptr<mdlM_Tape> tape_;
    std::unique_ptr<mdlIniIo> ini_;
};
