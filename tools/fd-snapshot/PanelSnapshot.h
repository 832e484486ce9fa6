#pragma once
// Runs the simulator's own windows through a route setting and stepping, with
// time under our control, and takes their pictures.
#include <QImage>
#include <QString>
#include <QStringList>

#include "SnapshotRequest.h"

class PanelSnapshot {
public:
    enum Exit { kOk = 0, kUnusable = 1, kUsage = 2 };

    struct Result {
        int exit = kOk;
        QString error;      // why nothing was drawn
        QStringList notes;  // worth telling, but the pictures are good
        QImage panel;
        QImage console;     // null unless asked for
        QImage preview;     // null unless asked for
    };

    // Needs a QApplication.
    static Result take(const SnapshotRequest& request);

    // Every pixel an N x N block.
    static QImage enlarged(const QImage& image, int scale);
};
