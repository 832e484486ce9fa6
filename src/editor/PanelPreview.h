#pragma once
// The route's stop on the simulator's own panel (Form1 with its digits and stop-name display),
// drawn by the same rules the console uses to show a stop, with defaults or a settings file.
#include <QString>
#include <QWidget>
#include <memory>

#include "core/FareTable.h"

class Form1;
class ScrollClock;
class SettingsStore;

class PanelPreview : public QWidget {
    Q_OBJECT
public:
    explicit PanelPreview(QWidget* parent = nullptr, ScrollClock* scrollClock = nullptr);
    ~PanelPreview() override;

    // The model's defaults, then (when path is not empty) a settings file (<model>.in4) as the
    // simulator loads it at start-up. False, with the reason, when the file cannot be read; the
    // defaults stay then.
    bool loadSettings(const QString& path, QString* error = nullptr);
    const QString& settingsPath() const { return settingsPath_; }

    // Stop n (1-based) of the route, as the console's display of a stop puts it on the panel
    // with start section 1. The name starts scrolling again only when it changes.
    void showStop(const StopRecord& stop, int n, const QString& routeText);
    // Nothing to show: the digits unlit, the stop-name display blank.
    void clear();

    void setZoom(int zoom);
    int zoom() const;

    Form1& panel() { return *panel_; }

private:
    void applySettings();
    void backlight(int index);

    std::unique_ptr<SettingsStore> settings_;
    Form1* panel_ = nullptr;
    QString settingsPath_;
    QString shownName_;
    bool nameShown_ = false;
};
