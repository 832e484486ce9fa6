#pragma once
// Draws a ticket plug-in's layout with the values of one stop into an image.
#include <QFont>

#include "preview/TicketPlugin.h"
#include "preview/TicketTemplate.h"

class QImage;
class QPainter;

class TicketRenderer {
public:
    static constexpr const char* kGothic = "IPAGothic";
    static constexpr const char* kMincho = "IPAMincho";

    // Paper over the plug-in's area of target, then every item in file order.
    // Items beyond the target's size are clipped. A drawing at every stop
    // keeps a TicketLayout instead, which shapes each text once.
    static void draw(const TicketPlugin& plugin, const TicketValues& values, QImage& target);

    // The company printed for corpIndex: the chosen entry of the list, else the
    // plug-in's fixed company.
    static QString companyFor(const TicketPlugin& plugin, int corpIndex);

    static QFont fontFor(const TicketTextItem& item);
};
