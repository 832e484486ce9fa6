#pragma once
#include <QStringList>

// fd-data chart-pdf N.hy3 -o chart.pdf: the route's fare chart to post in a bus, as PDF or PNG.
int runChartPdf(const QStringList& args);
