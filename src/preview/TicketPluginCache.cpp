/*
 * Holds the last plug-in asked for and reads it again when path, size or time of change differ. A
 * failed read is remembered as well, with its error.
 */
#include "preview/TicketPluginCache.h"

#include <QFileInfo>

#include "preview/TicketLayout.h"

TicketPluginCache::TicketPluginCache() = default;
TicketPluginCache::~TicketPluginCache() = default;

TicketLayout* TicketPluginCache::layout(const QString& path)
{
    const QFileInfo info(path);
    const qint64 size = info.exists() ? info.size() : -1;
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    if (loaded_ && path == path_ && size == size_ && modified == modified_)
        return layout_.get();
    loaded_ = true;
    path_ = path;
    size_ = size;
    modified_ = modified;
    // Ends the life of any pointer handed out earlier, so callers must ask again for each use.
    layout_.reset();
    ++reads_;
    TicketPluginReadResult r = TicketPluginReader::readFile(path);
    error_ = r.error;
    if (r.ok())
        layout_ = std::make_unique<TicketLayout>(std::move(*r.plugin));
    return layout_.get();
}
