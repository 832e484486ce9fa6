#pragma once
// A plug-in made ready to draw: fonts and metrics fixed once, and every text
// shaped once, then again only when its value changes from one stop to the
// next (the literal texts never).
#include <QFont>
#include <QString>
#include <memory>
#include <vector>

#include "preview/TicketPlugin.h"

class QImage;
class QPainter;
class QTextLayout;
struct TicketValues;

class TicketLayout {
public:
    explicit TicketLayout(TicketPlugin plugin);
    ~TicketLayout();
    TicketLayout(const TicketLayout&) = delete;
    TicketLayout& operator=(const TicketLayout&) = delete;

    const TicketPlugin& plugin() const { return plugin_; }

    // Paper over the plug-in's area of target, then every item in file order.
    // Items beyond the target's size are clipped.
    void draw(const TicketValues& values, QImage& target);

    // How often a text was shaped since the layout was made.
    int shapings() const { return shapings_; }

private:
    struct Text {
        QFont font;
        qreal ascent = 0;
        qreal descent = 0;
        QString shown;                        // what layout holds
        std::unique_ptr<QTextLayout> layout;
        qreal width = 0;
    };

    Text& shaped(std::size_t index, const QString& text);
    void drawText(QPainter& p, std::size_t index, const TicketValues& values);
    void drawBarcode(QPainter& p, const TicketBarcodeItem& item, const TicketValues& values) const;

    TicketPlugin plugin_;
    std::vector<Text> texts_;
    int shapings_ = 0;
};
