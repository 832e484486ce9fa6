/*
 * Lays out the fare chart as one printed page, as PDF or PNG bytes. columns picks the boarding
 * stops that issue a usable ticket, and landscape turns the page by comparing their number with
 * the number of stops. pdf and png each prepare a device with the same paper and margins, then
 * hand paint the area inside the margins. paint derives its sizes from that rectangle, so the
 * chart keeps its proportions at any resolution.
 */
#include "editor/FareChartSheet.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

#include "editor/FareChart.h"

namespace {

constexpr int kShownNameChars = 24;   // longer names end in "…"

QString shownName(const QString& name)
{
    // The ellipsis counts towards the limit: a name of 30 characters keeps 23 and adds "…".
    return name.size() > kShownNameChars ? name.left(kShownNameChars - 1) + QStringLiteral("…") : name;
}

QPageSize pageSize(FareChartSheet::Paper paper)
{
    return QPageSize(paper == FareChartSheet::Paper::A3 ? QPageSize::A3 : QPageSize::A4);
}

// Sizes in the painter's pixels, whatever the device's resolution.
QFont chartFont(double pixels, bool bold = false)
{
    QFont font(QStringLiteral("IPAGothic"));
    // Guides Qt to a sans-serif substitute where the named font is not installed.
    font.setStyleHint(QFont::SansSerif);
    // Qt does not accept a pixel size of 0 or less, which a very small cell would round to.
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setBold(bold);
    return font;
}

} // namespace

FareChartSheet::FareChartSheet(std::vector<StopRecord> stops, QString route, QDate date)
    : stops_(std::move(stops)), route_(std::move(route)), date_(date)
{
}

// Gives stop positions, not ticket numbers. They rise along the route, which paint relies on, and
// the last stop is left out because no fare starts there.
std::vector<int> FareChartSheet::columns() const
{
    std::vector<int> out;
    for (int j = 0; j + 1 < int(stops_.size()); ++j)
        if (FareChart::ticketColumn(stops_[std::size_t(j)]) > 0)
            out.push_back(j);
    return out;
}

QString FareChartSheet::cellText(std::int16_t value)
{
    // Paper shows a bare minus sign for -1, where the editing grid shows a word.
    return value == -1 ? QStringLiteral("−") : QString::number(value);
}

// When every stop but the last has a usable ticket the page is landscape, as n + 5 > n + 2. Of 20
// stops, 10 with tickets give 16 against 22, so portrait.
bool FareChartSheet::landscape() const
{
    // A name column about six cells wide beside one cell per ticket, one row per stop.
    return int(columns().size()) + 6 > int(stops_.size()) + 2;
}

void FareChartSheet::paint(QPainter& painter, const QRectF& rect) const
{
    const std::vector<int> cols = columns();
    const int n = int(stops_.size());
    // Paired with the restore at the end, so the caller's pen and font come back unchanged.
    painter.save();
    // A pen of width 0 is cosmetic: one device pixel wide whatever the scale.
    painter.setPen(QPen(Qt::black, 0));

    // Title line: the route and the date.
    const double titleHeight = std::min(rect.height() * 0.06, rect.width() * 0.04);
    painter.setFont(chartFont(titleHeight * 0.6, true));
    const QString title = route_.isEmpty() ? QStringLiteral("運賃表") : QStringLiteral("%1系統 運賃表").arg(route_);
    painter.drawText(QRectF(rect.left(), rect.top(), rect.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.setFont(chartFont(titleHeight * 0.4));
    painter.drawText(QRectF(rect.left(), rect.top(), rect.width(), titleHeight), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("%1 現在  (単位: 円)").arg(date_.toString(QStringLiteral("yyyy年M月d日"))));

    // Cells as large as fit: the ticket row, then one row per stop; the name column is six cells.
    const QRectF grid(rect.left(), rect.top() + titleHeight * 1.2, rect.width(), rect.height() - titleHeight * 1.2);
    const double nameCells = 6.0;
    // Cells are square, so the tighter direction decides. A grid of 1400 by 1050 with 8 tickets
    // and 20 stops allows 1400 / 14 = 100 across but 1050 / 21 = 50 down, so cells are 50 and the
    // name column 300. At least one column is counted even when no stop issues a ticket.
    const double cell = std::min(grid.width() / (nameCells + std::max<std::size_t>(1, cols.size())),
                                 grid.height() / double(n + 1));
    const double nameWidth = cell * nameCells;
    const QFont cellFont = chartFont(cell * 0.42);
    const QFont nameFont = chartFont(cell * 0.42);
    // Row s + 1 belongs to stop s. column is a position in cols, not a stop or a ticket, so stops
    // without tickets leave no gap.
    auto cellRect = [&](int row, int column) {   // row 0: the ticket numbers; column -1: the name
        const double x = column < 0 ? grid.left() : grid.left() + nameWidth + column * cell;
        return QRectF(x, grid.top() + row * cell, column < 0 ? nameWidth : cell, cell);
    };

    painter.setFont(cellFont);
    painter.drawText(cellRect(0, -1).adjusted(cell * 0.1, 0, -cell * 0.1, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("整理券番号"));
    for (std::size_t c = 0; c < cols.size(); ++c) {
        const QRectF r = cellRect(0, int(c));
        painter.fillRect(r, QColor(0xE8, 0xE8, 0xE8));
        painter.drawRect(r);
        painter.drawText(r, Qt::AlignCenter, QString::number(FareChart::ticketColumn(stops_[std::size_t(cols[c])])));
    }
    for (int s = 0; s < n; ++s) {
        const QRectF nameRect = cellRect(s + 1, -1);
        painter.drawRect(nameRect);
        painter.setFont(nameFont);
        const QFontMetricsF metrics(nameFont);
        // Names are cut twice: first by character count, then to the measured width. The width
        // taken off matches the margins of 0.1 cell on each side below.
        const QString name = metrics.elidedText(shownName(stops_[std::size_t(s)].Chimei), Qt::ElideRight,
                                                nameRect.width() - cell * 0.2);
        painter.drawText(nameRect.adjusted(cell * 0.1, 0, -cell * 0.1, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
        painter.setFont(cellFont);
        for (std::size_t c = 0; c < cols.size(); ++c) {
            const int from = cols[c];
            // cols is ascending, so all later columns start at or after this stop too. Stopping
            // before the box is drawn gives the chart its staircase edge.
            if (from >= s)
                break;
            const QRectF r = cellRect(s + 1, int(c));
            painter.drawRect(r);
            // The fare is looked up by ticket number, because c falls behind the stop position
            // once a stop without a ticket has been skipped.
            const int k = FareChart::ticketColumn(stops_[std::size_t(from)]);
            painter.drawText(r.adjusted(0, 0, -cell * 0.08, 0), Qt::AlignRight | Qt::AlignVCenter,
                             cellText(stops_[std::size_t(s)].Data[std::size_t(k)]));
        }
    }
    painter.restore();
}

QByteArray FareChartSheet::pdf(Paper paper) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(route_.isEmpty() ? QStringLiteral("運賃表") : QStringLiteral("%1系統 運賃表").arg(route_));
    writer.setCreator(QStringLiteral("fd-edit"));
    // Page layout and resolution are set before the painter starts, as starting it opens the first
    // page.
    writer.setPageLayout(QPageLayout(pageSize(paper), landscape() ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
    writer.setResolution(300);
    QPainter painter(&writer);
    // The painter's origin is already at the corner inside the margins, so only the size of this
    // rectangle is used.
    const QRect page = writer.pageLayout().paintRectPixels(writer.resolution());
    paint(painter, QRectF(0, 0, page.width(), page.height()));
    // Ending the painter writes the closing part of the PDF; bytes is incomplete until then.
    painter.end();
    return bytes;
}

QByteArray FareChartSheet::png(Paper paper, int dpi) const
{
    QPageLayout layout(pageSize(paper), landscape() ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    // Unlike the PDF, the image covers the whole sheet, so the margins have to be made by hand
    // from these two rectangles.
    const QRect full = layout.fullRectPixels(dpi);
    const QRect inner = layout.paintRectPixels(dpi);
    QImage image(full.size(), QImage::Format_RGB32);
    // PNG stores its resolution per metre and an inch is 0.0254 m: 300 dpi becomes 11811. This
    // lets the image print at its paper size.
    image.setDotsPerMeterX(int(dpi / 0.0254));
    image.setDotsPerMeterY(int(dpi / 0.0254));
    // A new QImage holds uninitialised pixels, and paint does not fill the background.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Shifts the origin past the margin, about 142 pixels at 300 dpi, so paint can start from 0, 0
    // as it does for the PDF.
    painter.translate(inner.topLeft());
    paint(painter, QRectF(0, 0, inner.width(), inner.height()));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool FareChartSheet::formatFor(const QString& path, bool& pdf, QString* error)
{
    // Only the part after the last dot counts, in either case: "chart.v2.PDF" is a PDF. pdf is
    // left as it was when the suffix is refused.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"pdf" || suffix == u"png") {
        pdf = suffix == u"pdf";
        return true;
    }
    if (error)
        *error = QStringLiteral("%1: the chart is written as .pdf or .png").arg(path);
    return false;
}

// paper is unchanged when the text is not recognised, so a default set by the caller survives.
bool FareChartSheet::parsePaper(const QString& text, Paper& paper)
{
    if (text.compare(QStringLiteral("A4"), Qt::CaseInsensitive) == 0)
        paper = Paper::A4;
    else if (text.compare(QStringLiteral("A3"), Qt::CaseInsensitive) == 0)
        paper = Paper::A3;
    else
        return false;
    return true;
}
