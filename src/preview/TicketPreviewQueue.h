#pragma once
// Draws the console's ticket preview after the panel: a stop's fares go on
// screen first and the ticket follows once the pending repaints are done. A
// request not drawn yet is replaced by a newer one, so stepping faster than
// tickets draw skips tickets, never stops.
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

#include "preview/TicketPluginCache.h"

class SeirikenPreview;

// The nine values of one ticket drawing, as the stop display hands them over.
struct TicketRequest {
    QString pluginPath;
    QString chimei;
    QString date;   // "mm-dd-yyyy" or "yyyy/mm/dd"
    QString time;   // "hh:mm:ss"
    std::int32_t route = 0;
    std::int16_t seiriNum = 0;
    std::int16_t stopNo = 0;
    std::int16_t corpIndex = -1;
};

class TicketPreviewQueue : public QObject {
    Q_OBJECT
public:
    explicit TicketPreviewQueue(SeirikenPreview& picture, QObject* parent = nullptr);

    // Clears the picture and draws the ticket, after the repaints already asked for.
    void request(TicketRequest request);
    // Forgets a ticket not drawn yet.
    void cancel();
    bool pending() const { return pending_.has_value(); }
    // Draws a pending ticket now.
    void flush();

    int drawn() const { return drawn_; }
    const TicketPluginCache& cache() const { return cache_; }

protected:
    void customEvent(QEvent* event) override;

private:
    SeirikenPreview& picture_;
    TicketPluginCache cache_;
    std::optional<TicketRequest> pending_;
    bool posted_ = false;
    int drawn_ = 0;
};
