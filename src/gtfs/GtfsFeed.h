#pragma once
// The files of a GTFS feed: a .zip archive (on disk or in memory) or a folder. Each
// file is read as a stream (GtfsCsvReader), never whole, and the feed as a whole is
// bounded: at most Limits::feedBytes of text are read from it, and a member of an
// archive that unpacks to more than Limits::inflateRatio times its packed size (past a
// small floor) is refused as a zip bomb.
//
// An archive may hold its files in a subfolder (feeds zipped with their folder). One
// that holds two feeds in two folders is refused naming them unless a folder is chosen;
// a member whose name leads outside the archive ("../", "/") is refused by name.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

#include "gtfs/GtfsCsv.h"

class GtfsFeed {
public:
    struct Limits {
        qint64 feedBytes = 2LL * 1024 * 1024 * 1024;  // text read from the whole feed
        qint64 inflateRatio = 100;                     // unpacked ÷ packed size of a member
        qint64 inflateFloor = 16LL * 1024 * 1024;      // below this a member may unpack to anything
    };

    GtfsFeed();
    ~GtfsFeed();
    GtfsFeed(const GtfsFeed&) = delete;
    GtfsFeed& operator=(const GtfsFeed&) = delete;

    void setLimits(const Limits& limits) { limits_ = limits; }
    const Limits& limits() const { return limits_; }

    // A folder, or a file read as a zip archive; folder chooses a subfolder of it. False with a
    // message when it cannot be opened.
    bool open(const QString& path, QString* error, const QString& folder = {});
    // A zip archive in memory.
    bool openZip(const QByteArray& bytes, QString* error, const QString& folder = {});
    // Files in memory, by name, as a folder holds them.
    void openFiles(std::map<QString, QByteArray> files);

    // After a failed open: whether the archive itself could be read (its contents were refused).
    bool archiveRead() const { return archiveRead_; }

    // Whether the feed has the file.
    bool has(const QString& name) const;

    // Reads the table name: begin(reader) once the header is read (it finds its columns and
    // starts afresh: it is called a second time when the file turns out to be Shift_JIS and is
    // read again from its start), then row(reader) for each data row; either returns false
    // with *error set to stop. Returns false with *error set on a failure; a file read as
    // Shift_JIS adds a line to *warnings. A missing file calls neither and returns true
    // (has() tells).
    bool readTable(const QString& name, const std::function<bool(const GtfsCsvReader&)>& begin,
                   const std::function<bool(const GtfsCsvReader&)>& row, QString* error, QStringList* warnings);

    // Text read from the feed so far.
    qint64 bytesRead() const { return bytesRead_; }

    // Called with bytesRead() each time more text is read; false stops the reading: that read
    // fails, and every read after it, until the next open.
    void setProgress(std::function<bool(qint64 bytesRead)> progress) { progress_ = std::move(progress); }
    bool stopped() const { return stopped_; }
    // The size of the feed's files as the folder or the archive states it (for showing progress).
    qint64 size() const;

private:
    struct Zip;
    class ZipSource;
    class FileSource;
    class MemorySource;
    void close();
    bool openArchive(struct zip* archive, QString* error, const QString& folder);
    std::unique_ptr<GtfsByteSource> source(const QString& name, QString* error);
    bool charge(qint64 bytes, const QString& name, QString* error);

    Limits limits_;
    QString folder_;
    std::map<QString, QByteArray> files_;
    bool inMemory_ = false;
    std::unique_ptr<Zip> zip_;
    qint64 bytesRead_ = 0;
    bool archiveRead_ = false;
    std::function<bool(qint64)> progress_;
    bool stopped_ = false;
};
