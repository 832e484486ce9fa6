#pragma once
#include <QStringList>

// fd-data build-chart CHART.csv -o N.hy3: a fare data file from a triangular fare chart.
int runBuildChart(const QStringList& args);
