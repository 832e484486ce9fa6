/*
 * Chooses the company text and font for a ticket and hands a one-off drawing to a temporary
 * TicketLayout, keeping no state between calls.
 */
#include "preview/TicketRenderer.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "preview/TicketLayout.h"

QString TicketRenderer::companyFor(const TicketPlugin& plugin, int corpIndex)
{
    // With three companies, 0 to 2 pick an entry; -1 or 3 fall through to the fixed company.
    if (corpIndex >= 0 && corpIndex < plugin.companies.size())
        return plugin.companies[corpIndex];
    return plugin.company;
}

QFont TicketRenderer::fontFor(const TicketTextItem& item)
{
    QFont f(QLatin1String(item.face == TicketFace::Gothic ? kGothic : kMincho));
    // Pixels rather than points, so the target's resolution setting doesn't change the size.
    f.setPixelSize(item.pixelSize);
    f.setBold(item.bold);
    f.setStyleHint(item.face == TicketFace::Gothic ? QFont::SansSerif : QFont::Serif);
    return f;
}

void TicketRenderer::draw(const TicketPlugin& plugin, const TicketValues& values, QImage& target)
{
    // One drawing: the texts are shaped for it alone.
    TicketLayout(plugin).draw(values, target);
}
