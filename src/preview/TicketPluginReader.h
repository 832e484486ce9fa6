#pragma once
// Reads a ticket plug-in file (.4SP): UTF-8 JSON, declarative, versioned.
// Nothing in it is executed and it refers to no other file. Every check that
// fails gives a reason in Japanese, for the notes box.
#include <QByteArray>
#include <QString>
#include <optional>

#include "preview/TicketPlugin.h"

class QIODevice;

struct TicketPluginReadResult {
    std::optional<TicketPlugin> plugin;
    QString error;   // empty when plugin is set
    bool ok() const { return plugin.has_value(); }
};

class TicketPluginReader {
public:
    static constexpr qint64 kMaxFileBytes = 256 * 1024;
    static constexpr int kMaxPictureSide = 2000;
    static constexpr int kMaxItems = 200;
    static constexpr int kMaxTextChars = 200;
    static constexpr int kMaxNotesChars = 4000;
    static constexpr int kMaxCompanies = 32;
    static constexpr int kMaxPixelSize = 400;
    static constexpr int kMaxLineWidth = 20;

    static TicketPluginReadResult readFile(const QString& path);
    static TicketPluginReadResult read(QIODevice& device);
    static TicketPluginReadResult parse(const QByteArray& bytes);
};
