#include "preview/TicketPreviewQueue.h"

#include <QCoreApplication>
#include <QEvent>

#include "preview/SeirikenPreview.h"
#include "preview/TicketLayout.h"
#include "preview/TicketRenderer.h"
#include "preview/TicketTemplate.h"

namespace {

const QEvent::Type kDrawEvent = QEvent::Type(QEvent::registerEventType());

} // namespace

TicketPreviewQueue::TicketPreviewQueue(SeirikenPreview& picture, QObject* parent)
    : QObject(parent), picture_(picture)
{
}

void TicketPreviewQueue::request(TicketRequest request)
{
    pending_ = std::move(request);
    if (posted_)
        return;
    posted_ = true;
    // Widget repaints are posted at low priority too, and posted events of one
    // priority keep their order: the panel's repaint asked for before this runs first.
    QCoreApplication::postEvent(this, new QEvent(kDrawEvent), Qt::LowEventPriority);
}

void TicketPreviewQueue::cancel()
{
    pending_.reset();
}

void TicketPreviewQueue::customEvent(QEvent* event)
{
    if (event->type() != kDrawEvent) {
        QObject::customEvent(event);
        return;
    }
    posted_ = false;
    flush();
}

void TicketPreviewQueue::flush()
{
    if (!pending_)
        return;
    const TicketRequest r = std::move(*pending_);
    pending_.reset();
    TicketLayout* layout = cache_.layout(r.pluginPath);
    // A ticket that covers the whole picture paints over the blank anyway.
    const QSize covered = layout ? layout->plugin().size : QSize();
    if (!layout || covered.width() < picture_.image().width() || covered.height() < picture_.image().height())
        picture_.clear();
    if (!layout)
        return;
    TicketValues v;
    v.stopName = r.chimei;
    v.setDate(r.date);
    v.setTime(r.time);
    v.route = r.route;
    v.ticketNumber = r.seiriNum;
    v.stopNo = r.stopNo;
    v.company = TicketRenderer::companyFor(layout->plugin(), r.corpIndex);
    layout->draw(v, picture_.image());
    picture_.update();
    ++drawn_;
}
