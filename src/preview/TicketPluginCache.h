#pragma once
// The plug-in the preview draws with, read and laid out once per load: kept
// while its file stays as it was (path, size and time of change), so stepping
// from stop to stop never reads or checks it again.
#include <QDateTime>
#include <QString>
#include <memory>

#include "preview/TicketPluginReader.h"

class TicketLayout;

class TicketPluginCache {
public:
    TicketPluginCache();
    ~TicketPluginCache();

    // The layout of the plug-in at path; nullptr when the file is no valid
    // plug-in (error() then says why).
    TicketLayout* layout(const QString& path);
    const QString& error() const { return error_; }
    // How often a file was read, for the tests.
    int reads() const { return reads_; }

private:
    QString path_;
    qint64 size_ = -1;
    QDateTime modified_;
    bool loaded_ = false;
    std::unique_ptr<TicketLayout> layout_;
    QString error_;
    int reads_ = 0;
};
