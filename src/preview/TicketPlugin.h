#pragma once
// The in-memory form of a ticket plug-in (.4SP): what it declares about itself
// and the layout of its ticket. Produced only by TicketPluginReader.
#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

#include "preview/TicketTemplate.h"

enum class TicketFace { Gothic, Mincho };
enum class TicketAlign { Left, Center, Right };
enum class BarcodeRouteScheme { Serial, RouteAndDirection };

struct TicketTextItem {
    QRect box;
    TicketTemplate text;
    TicketFace face = TicketFace::Gothic;
    int pixelSize = 12;
    bool bold = false;
    TicketAlign align = TicketAlign::Left;
    bool frame = false;        // a 1-pixel border around the box
    QColor color{0, 0, 0};
    QColor fill;               // invalid = transparent
};

struct TicketLineItem {
    QPoint from;
    QPoint to;
    int width = 1;
    bool dashed = false;
    QColor color{0, 0, 0};
};

struct TicketFrameItem {
    QRect box;
    int width = 1;
    QColor color{0, 0, 0};
    QColor fill;               // invalid = transparent
};

struct TicketBarcodeItem {
    QRect box;
    int narrow = 1;            // pixels of a narrow element
    int wide = 3;              // pixels of a wide element
};

struct TicketBarcodeSpec {
    BarcodeRouteScheme scheme = BarcodeRouteScheme::Serial;
    int routeDigits = 3;
    int stopDigits = 3;
    bool checkDigit = true;    // modulus 16 before the stop character
    QChar startChar = QLatin1Char('A');
    QChar stopChar = QLatin1Char('A');
};

struct TicketPlugin {
    static constexpr int kFormatVersion = 1;

    int version = kFormatVersion;
    QString name;
    QString notes;
    QSize size;
    QColor paper{255, 255, 255};
    bool printsDate = false;
    bool printsTime = false;
    bool printsRoute = false;
    bool printsStopName = false;
    int maxRoute = 0;
    int firstStop = 1;
    int lastStop = 301;
    QStringList companies;
    QString company;           // printed when no company of the list is chosen
    bool hasBarcode = false;
    TicketBarcodeSpec barcode;

    // Drawn in this order.
    struct Item {
        enum Kind { Text, Line, Frame, Barcode } kind;
        int index;             // into the vector of its kind
    };
    std::vector<Item> order;
    std::vector<TicketTextItem> texts;
    std::vector<TicketLineItem> lines;
    std::vector<TicketFrameItem> frames;
    std::vector<TicketBarcodeItem> barcodes;
};
