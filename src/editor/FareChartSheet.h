#pragma once
// The fare chart a bus company posts in its buses (運賃表): the route's stops down the side, the
// ticket numbers across, the fare from each ticket to each stop in the triangle between, with the
// route number and the date. Drawn on one page of A4 or A3 (landscape once the chart is wider than
// tall), as PDF (its texts as text) or as PNG.
#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QString>
#include <vector>

#include "core/FareTable.h"

class QPainter;

class FareChartSheet {
public:
    enum class Paper { A4, A3 };

    FareChartSheet(std::vector<StopRecord> stops, QString route, QDate date);

    // The whole chart within rect (in the painter's pixels).
    void paint(QPainter& painter, const QRectF& rect) const;

    QByteArray pdf(Paper paper) const;
    QByteArray png(Paper paper, int dpi = 150) const;

    // "chart.pdf" or "chart.png" by its suffix; false, with the reason, for any other.
    static bool formatFor(const QString& path, bool& pdf, QString* error);
    static bool parsePaper(const QString& text, Paper& paper);

    // The boarding stops that have a column: those that issue a ticket 1..150 (0-based rows).
    std::vector<int> columns() const;
    // A cell's text: the fare, "−" for the -1 marker.
    static QString cellText(std::int16_t value);

private:
    bool landscape() const;

    std::vector<StopRecord> stops_;
    QString route_;
    QDate date_;
};
