#pragma once
// The files of a GTFS feed, from a .zip archive or a folder. A file may sit in a
// subfolder of the archive (feeds zipped with their folder); the first one of
// that name is taken.
#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

class GtfsFeed {
public:
    // A file larger than this is refused rather than read (a zip bomb, or no feed).
    static constexpr qint64 kMaxFileBytes = 512LL * 1024 * 1024;

    GtfsFeed();
    ~GtfsFeed();
    GtfsFeed(const GtfsFeed&) = delete;
    GtfsFeed& operator=(const GtfsFeed&) = delete;

    // A folder, or a file read as a zip archive. False with a message when it cannot be opened.
    bool open(const QString& path, QString* error);

    // The file's bytes; nothing when the feed has no such file. A file that exists but
    // cannot be read also gives nothing, with *error set.
    std::optional<QByteArray> read(const QString& name, QString* error) const;

private:
    struct Zip;
    QString folder_;
    std::unique_ptr<Zip> zip_;
};
