#pragma once
// The console on the D-Bus session bus: service jp.fd630.Simulator[.NAME],
// object /Console, interface jp.fd630.Console1. Every method presses the
// console's own buttons through ConsoleActions, with the console's rules.
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "console/ConsoleActions.h"

class frmCtl;

class RemoteConsole : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "jp.fd630.Console1")
public:
    static constexpr const char* kInterface = "jp.fd630.Console1";
    static constexpr const char* kObjectPath = "/Console";
    // The error a refused command answers with; its message is the reason.
    static constexpr const char* kRefusedError = "jp.fd630.Console1.Error.Refused";

    explicit RemoteConsole(frmCtl& console, QObject* parent = nullptr);

    // Registers the object and the service on `bus`. False with the reason when
    // the bus is missing or the name is taken.
    bool registerOn(const QString& instance, QString* error);
    bool registerOn(QDBusConnection bus, const QString& instance, QString* error);

public Q_SLOTS:
    void SetRoute(const QString& route, const QString& section);
    void Next();
    void Back();
    void GoTo(int stop);
    void Clear(bool on);
    void Backlight(const QString& mode);
    void LateNight(bool on);
    void TapeNext();
    void TapeBack();
    void TapeStop();
    // A fix for stepping by position: degrees (WGS-84), the time it was taken in ms
    // since 1970 (UTC), 0 for now.
    void SetPosition(double lat, double lon, qlonglong time_ms);
    QVariantMap State();

Q_SIGNALS:
    void StopChanged(int number, const QString& name);
    void Busy(bool busy);

private:
    void run(const ConsoleCommand& command);
    void invalid(const QString& text);

    frmCtl& console_;
    ConsoleActions actions_;
};
