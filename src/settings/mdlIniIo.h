#pragma once
// The settings file: a snapshot of every setting, the console's and the panel's
// state and the six fare digits' formats, written at a confirmed exit and read at start-up.
#include <QString>
#include <array>
#include <functional>

#include "settings/ConsoleSettings.h"
#include "settings/IniSnapshot.h"
#include "settings/SettingsPaths.h"

class ChimeiCtl_B;
class M_Degit;
class QWidget;
class SettingsStore;

struct IniHost {
    std::function<ConsoleSettings()> GetCtrlDataInfo;
    std::function<void(const ConsoleSettings&)> SetCtrlDataInfo;
    std::function<PanelPosition()> GetFormInfo;
    std::function<void(const PanelPosition&)> SetFormInfo;
    std::array<M_Degit*, 6> Degit{};
    std::array<M_Degit*, 2> TimeDegit{};
    ChimeiCtl_B* ChimeiCtl = nullptr;
    std::function<void()> reapplyBacklight;           // the console's current backlight mode
    std::function<void(const QString&)> SetPlgin;     // result ignored
    std::function<void()> SetProp;
    QWidget* messageParent = nullptr;
};

class mdlIniIo {
public:
    mdlIniIo(SettingsStore& settings, IniHost host, QString path);

    // <folder>/<model name>.in4; a folder ending in a separator gets none added.
    static QString settingsPath(const QString& folder, const QString& modelName);

    const QString& path() const { return path_; }

    // Read instead while the settings file does not exist yet (a first start from
    // the sample settings); the settings are still saved to path().
    void setStartFile(QString file) { startFile_ = std::move(file); }
    // The last LoadIni() read the start file.
    bool loadedStartFile() const { return loadedStartFile_; }

    void LoadIni();
    // False when the file could not be written (the user has been told).
    bool SaveIni();

private:
    // The settings, console, panel and digit formats as they are now.
    IniSnapshot current() const;
    // Copies the file as found to <file>.bad; the line the load message adds about it.
    QString keepBadCopy() const;

    SettingsStore& settings_;
    IniHost host_;
    QString path_;
    QString startFile_;
    bool loadedStartFile_ = false;
    SettingsPaths paths_;
};
