#pragma once
#include <QStringList>

// fd-data import-gtfs: a route of a GTFS-JP feed as fare data, announcements and readings.
int runImportGtfs(const QStringList& args);
