/*
 * Opens a GTFS feed from a folder, a zip archive or memory, and streams its tables to callbacks
 * under bounds on size. Each way of opening first drops the previous feed, then sets up one
 * backing store, and has(), size() and source() branch on which one is in use. readTable() gets a
 * byte source from source(), puts a GtfsCsvReader on it and passes header and rows on. The sources
 * report what they read to charge(), which keeps the feed's running total, asks the progress
 * callback and can end the reading. They refer back to the feed, so they must not outlive it or
 * its archive.
 */
#include "gtfs/GtfsFeed.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <set>

#include <zip.h>

namespace {

// The files that make a folder of an archive a feed.
bool isFeedFile(const QString& name)
{
    // The comparison is exact, case included: a folder with only "Stops.txt" does not count as a
    // feed.
    return name == u"stops.txt" || name == u"routes.txt" || name == u"trips.txt" || name == u"stop_times.txt"
           || name == u"agency.txt";
}

// The text belongs to the error object, so it is copied into a QString here; call this before
// zip_error_fini().
QString zipMessage(zip_error_t* error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

QString megabytes(qint64 bytes)
{
    // Gigabytes are used only for an exact multiple: 2147483648 gives "2 GB", while 1.5 GB gives
    // "1536 MB". Other values are rounded down to whole megabytes.
    return bytes >= 1024LL * 1024 * 1024 && bytes % (1024LL * 1024 * 1024) == 0
               ? QStringLiteral("%1 GB").arg(bytes >> 30)
               : QStringLiteral("%1 MB").arg(bytes >> 20);
}

} // namespace

// Owns the open archive. openArchive() puts the handle in here before its first check, so every
// early return there also releases it.
struct GtfsFeed::Zip {
    zip_t* archive = nullptr;
    std::map<QString, zip_uint64_t> members;  // of the chosen folder, by file name
    ~Zip()
    {
        // Discarding closes the archive without trying to write anything back, which suits one
        // opened read-only.
        if (archive)
            zip_discard(archive);
    }
};

// Streams one archive member, holding it to its own unpacking limit as well as to the feed's
// total.
class GtfsFeed::ZipSource : public GtfsByteSource {
public:
    // Takes over file and closes it in the destructor. limit is the most bytes this member may
    // unpack to, as source() worked it out.
    ZipSource(GtfsFeed& feed, QString name, zip_file_t* file, qint64 limit)
        : feed_(feed), name_(std::move(name)), file_(file), limit_(limit)
    {
    }
    ~ZipSource() override { zip_fclose(file_); }

    qint64 read(char* buf, qint64 max, QString* error) override
    {
        // zip_fread() unpacks as it goes, so got counts unpacked bytes, the quantity both bounds
        // are stated in.
        const zip_int64_t got = zip_fread(file_, buf, zip_uint64_t(max));
        if (got < 0) {
            *error = QCoreApplication::translate("Gtfs", "%1: cannot be unpacked: %2")
                         .arg(name_, QString::fromLocal8Bit(zip_file_strerror(file_)));
            return -1;
        }
        total_ += got;
        // The stored sizes are only claims: the bounds hold for what really comes out.
        if (total_ > limit_) {
            *error = QCoreApplication::translate("Gtfs", "%1: unpacks to more than %2 times its packed size; refused as a zip bomb")
                         .arg(name_)
                         .arg(feed_.limits_.inflateRatio);
            return -1;
        }
        // The member's own limit is checked first, so a block that breaks it is neither added to
        // the feed's total nor reported as progress.
        if (!feed_.charge(got, name_, error))
            return -1;
        return got;
    }

private:
    GtfsFeed& feed_;
    QString name_;
    zip_file_t* file_;
    qint64 limit_;
    // Unpacked bytes of this member alone; the feed's total is in bytesRead_.
    qint64 total_ = 0;
};

class GtfsFeed::FileSource : public GtfsByteSource {
public:
    FileSource(GtfsFeed& feed, QString name, const QString& path) : feed_(feed), name_(std::move(name)), file_(path) {}
    // Separate from the constructor so that a failure can be reported; source() hands the object
    // out only after this succeeds.
    bool open(QString* error)
    {
        if (file_.open(QIODevice::ReadOnly))
            return true;
        *error = QCoreApplication::translate("Gtfs", "%1: cannot open: %2").arg(name_, file_.errorString());
        return false;
    }
    qint64 read(char* buf, qint64 max, QString* error) override
    {
        const qint64 got = file_.read(buf, max);
        if (got < 0) {
            *error = QCoreApplication::translate("Gtfs", "%1: cannot read: %2").arg(name_, file_.errorString());
            return -1;
        }
        // At the end of the file got is 0 and charge() is still called, so a stop asked for by
        // then fails this read too.
        return feed_.charge(got, name_, error) ? got : -1;
    }

private:
    GtfsFeed& feed_;
    QString name_;
    QFile file_;
};

// Adds the feed's accounting to the plain buffer source, so files in memory meet the same total
// bound and progress callback as those on disk.
class GtfsFeed::MemorySource : public GtfsBufferSource {
public:
    MemorySource(GtfsFeed& feed, QString name, QByteArray bytes)
        : GtfsBufferSource(std::move(bytes)), feed_(feed), name_(std::move(name))
    {
    }
    qint64 read(char* buf, qint64 max, QString* error) override
    {
        const qint64 got = GtfsBufferSource::read(buf, max, error);
        return feed_.charge(got, name_, error) ? got : -1;
    }

private:
    GtfsFeed& feed_;
    QString name_;
};

GtfsFeed::GtfsFeed() = default;
GtfsFeed::~GtfsFeed() = default;

// Adds bytes to the feed's total and says whether reading may go on. The total runs across all
// tables since the last open, and a table read a second time in the other encoding is counted
// again.
bool GtfsFeed::charge(qint64 bytes, const QString& name, QString* error)
{
    bytesRead_ += bytes;
    // stopped_ is tested first and stays set until close(), so once the callback has said no it is
    // not asked again and later reads fail at once.
    if (stopped_ || (progress_ && !progress_(bytesRead_))) {
        stopped_ = true;
        *error = QCoreApplication::translate("Gtfs", "%1: reading stopped").arg(name);
        return false;
    }
    if (bytesRead_ <= limits_.feedBytes)
        return true;
    *error = QCoreApplication::translate("Gtfs", "%1: the feed holds more than the %2 of text an import reads")
                 .arg(name, megabytes(limits_.feedBytes));
    return false;
}

// Sums the sizes without reading any text. For an archive these are the unpacked sizes of the
// chosen folder's members, and a member that states none adds nothing, so the sum is an estimate
// and no bound rests on it.
qint64 GtfsFeed::size() const
{
    qint64 total = 0;
    if (zip_) {
        for (const auto& [name, index] : zip_->members) {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(zip_->archive, index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
                total += qint64(st.size);
        }
    } else if (inMemory_) {
        for (const auto& [name, bytes] : files_)
            total += bytes.size();
    } else if (!folder_.isEmpty()) {
        for (const QFileInfo& file : QDir(folder_).entryInfoList({QStringLiteral("*.txt")}, QDir::Files))
            total += file.size();
    }
    return total;
}

// Returns to the state before any open, except that limits_ and progress_ are kept for the next
// feed. Resetting zip_ discards the archive, so no source from it may still be in use.
void GtfsFeed::close()
{
    zip_.reset();
    files_.clear();
    inMemory_ = false;
    folder_.clear();
    bytesRead_ = 0;
    archiveRead_ = false;
    stopped_ = false;
}

bool GtfsFeed::open(const QString& path, QString* error, const QString& folder)
{
    close();
    const QFileInfo info(path);
    if (info.isDir()) {
        // With an empty folder, filePath() gives back the directory itself, so one check serves
        // both cases.
        const QFileInfo inner(QDir(info.absoluteFilePath()).filePath(folder));
        if (!inner.isDir()) {
            *error = QCoreApplication::translate("Gtfs", "%1: has no folder \"%2\"").arg(path, folder);
            return false;
        }
        folder_ = inner.absoluteFilePath();
        return true;
    }
    if (!info.exists()) {
        *error = QCoreApplication::translate("Gtfs", "%1: no such file or folder").arg(path);
        return false;
    }
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        zip_error_t ze;
        // zip_open() reports only a number, which has to be turned into an error object before its
        // text can be asked for.
        zip_error_init_with_code(&ze, code);
        *error = QCoreApplication::translate("Gtfs", "%1: not a readable zip archive or folder (%2)").arg(path, zipMessage(&ze));
        zip_error_fini(&ze);
        return false;
    }
    // openArchive() owns the archive from here on, whether it succeeds or not. It does not know
    // the path, so its message gets it here.
    if (!openArchive(archive, error, folder)) {
        *error = path + QStringLiteral(": ") + *error;
        return false;
    }
    return true;
}

bool GtfsFeed::openZip(const QByteArray& bytes, QString* error, const QString& folder)
{
    close();
    zip_error_t ze;
    zip_error_init(&ze);
    // The archive reads the caller's bytes where they are; the feed keeps a reference to them.
    zip_source_t* src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &ze);
    zip_t* archive = src ? zip_open_from_source(src, ZIP_RDONLY, &ze) : nullptr;
    if (!archive) {
        *error = QCoreApplication::translate("Gtfs", "not a readable zip archive (%1)").arg(zipMessage(&ze));
        // The archive takes over the source only when opening succeeds; after a failure it still
        // has to be freed here.
        if (src)
            zip_source_free(src);
        zip_error_fini(&ze);
        return false;
    }
    zip_error_fini(&ze);
    return openArchive(archive, error, folder);
}

void GtfsFeed::openFiles(std::map<QString, QByteArray> files)
{
    close();
    files_ = std::move(files);
    // The flag, not the map, marks this kind of feed, so that an empty set of files is still
    // recognised as one in memory.
    inMemory_ = true;
}

// Indexes the members by folder, picks the folder to read and makes the archive current. zip_ is
// set only at the very end, so a refused archive leaves the feed closed.
bool GtfsFeed::openArchive(zip_t* archive, QString* error, const QString& folder)
{
    auto zip = std::make_unique<Zip>();
    zip->archive = archive;
    // Set before the contents are examined: a refusal below then differs from a file that is no
    // archive at all.
    archiveRead_ = true;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // Where each member sits, and the folders that hold a feed.
    std::map<QString, std::map<QString, zip_uint64_t>> byFolder;
    std::set<QString> feedFolders;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw)
            continue;
        const QString name = QString::fromUtf8(raw);
        // Backslashes count as separators too. "feed/stops.txt" splits into "feed" and
        // "stops.txt"; a name starting with "C:/" is caught below by its two-character first part.
        const QStringList parts = QString(name).replace(u'\\', u'/').split(u'/');
        if (name.startsWith(u'/') || name.startsWith(u'\\') || parts.contains(QStringLiteral(".."))
            || (parts.first().size() == 2 && parts.first()[1] == u':')) {
            *error = QCoreApplication::translate("Gtfs", "the archive holds the member %1, whose name leads outside it; refused")
                         .arg(gtfsQuoted(name));
            return false;
        }
        if (parts.last().isEmpty())
            continue;  // a folder's own entry
        const QString dir = parts.mid(0, parts.size() - 1).join(u'/');
        // emplace() keeps the first entry when two members have the same folder and name. A file
        // at the top level is filed under the empty folder name.
        byFolder[dir].emplace(parts.last(), zip_uint64_t(i));
        if (isFeedFile(parts.last()))
            feedFolders.insert(dir);
    }
    // Stays empty, meaning the top level, when no folder was asked for and none holds a feed file.
    QString chosen;
    if (!folder.isEmpty()) {
        chosen = QString(folder).replace(u'\\', u'/');
        while (chosen.endsWith(u'/'))
            chosen.chop(1);
        // Only folders that directly hold a file are in byFolder; one that holds nothing but
        // subfolders is reported as absent.
        if (!byFolder.count(chosen)) {
            *error = QCoreApplication::translate("Gtfs", "the archive has no folder \"%1\"").arg(folder);
            return false;
        }
    } else if (feedFolders.size() > 1) {
        QStringList names;
        for (const QString& f : feedFolders)
            names << (f.isEmpty() ? QCoreApplication::translate("Gtfs", "(the top level)") : u'"' + f + u'"');
        *error = QCoreApplication::translate("Gtfs", "the archive holds %1 feeds, in %2: choose one with --folder NAME")
                     .arg(feedFolders.size())
                     .arg(names.join(QStringLiteral(", ")));
        return false;
    } else if (feedFolders.size() == 1) {
        chosen = *feedFolders.begin();
    }
    // When nothing matches, members stays empty and the open still succeeds; has() then answers
    // false for every name.
    if (const auto found = byFolder.find(chosen); found != byFolder.end())
        zip->members = found->second;
    zip_ = std::move(zip);
    return true;
}

bool GtfsFeed::has(const QString& name) const
{
    if (zip_)
        return zip_->members.count(name) > 0;
    if (inMemory_)
        return files_.count(name) > 0;
    return QFileInfo(QDir(folder_).filePath(name)).isFile();
}

// Makes a fresh source at the start of the file. The name must be one has() accepts, because the
// at() lookups throw for an unknown one.
std::unique_ptr<GtfsByteSource> GtfsFeed::source(const QString& name, QString* error)
{
    if (inMemory_)
        return std::make_unique<MemorySource>(*this, name, files_.at(name));
    if (!zip_) {
        auto file = std::make_unique<FileSource>(*this, name, QDir(folder_).filePath(name));
        if (!file->open(error))
            return nullptr;
        return file;
    }
    const zip_uint64_t index = zip_->members.at(name);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_->archive, index, 0, &st) != 0) {
        *error = QCoreApplication::translate("Gtfs", "%1: cannot be read from the archive: %2")
                     .arg(name, QString::fromLocal8Bit(zip_strerror(zip_->archive)));
        return nullptr;
    }
    // Refuses early, by the stated size, what could not fit in the rest of the feed's allowance;
    // charge() still counts the real bytes.
    if ((st.valid & ZIP_STAT_SIZE) && qint64(st.size) > limits_.feedBytes - bytesRead_) {
        *error = QCoreApplication::translate("Gtfs", "%1: the feed holds more than the %2 of text an import reads")
                     .arg(name, megabytes(limits_.feedBytes));
        return nullptr;
    }
    const qint64 packed = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : 0;
    // Dividing first keeps packed * inflateRatio from overflowing. With the default limits, 50,000
    // packed bytes would allow 5,000,000, so the 16 MB floor applies; 1 MB packed allows 100 MB;
    // above 21,474,836 bytes the feed's whole bound is the limit.
    const qint64 limit = std::max(limits_.inflateFloor, packed > limits_.feedBytes / limits_.inflateRatio
                                                            ? limits_.feedBytes
                                                            : packed * limits_.inflateRatio);
    if ((st.valid & ZIP_STAT_SIZE) && qint64(st.size) > limit) {
        *error = QCoreApplication::translate("Gtfs", "%1: unpacks to more than %2 times its packed size; refused as a zip bomb")
                     .arg(name)
                     .arg(limits_.inflateRatio);
        return nullptr;
    }
    zip_file_t* file = zip_fopen_index(zip_->archive, index, 0);
    if (!file) {
        *error = QCoreApplication::translate("Gtfs", "%1: cannot be read from the archive: %2")
                     .arg(name, QString::fromLocal8Bit(zip_strerror(zip_->archive)));
        return nullptr;
    }
    return std::make_unique<ZipSource>(*this, name, file, limit);
}

bool GtfsFeed::readTable(const QString& name, const std::function<bool(const GtfsCsvReader&)>& begin,
                         const std::function<bool(const GtfsCsvReader&)>& row, QString* error,
                         QStringList* warnings)
{
    if (!has(name))
        return true;
    // The line that ruled out UTF-8, or 0 while the first pass stands; lines count from 1, so 0 is
    // free to mean none.
    int notUtf8Line = 0;
    for (const auto encoding : {GtfsCsvReader::Encoding::Utf8, GtfsCsvReader::Encoding::Cp932}) {
        // Each pass needs a new source, since a source only runs forward and the first pass has
        // used up part of it.
        const std::unique_ptr<GtfsByteSource> src = source(name, error);
        if (!src)
            return false;
        GtfsCsvReader csv(*src, name, encoding);
        bool ok = csv.readHeader() && begin(csv);
        while (ok && csv.next())
            ok = row(csv);
        if (!ok && !csv.failed())
            return false;  // the handler's own error
        if (!csv.failed())
            break;
        if (!csv.notUtf8()) {
            *error = notUtf8Line ? QCoreApplication::translate("Gtfs", "%1: the text is neither UTF-8 (line %2 is not) nor Shift_JIS (line %3 is not)")
                                       .arg(name)
                                       .arg(notUtf8Line)
                                       .arg(csv.badLine())
                                 : csv.error();
            return false;
        }
        // Rows already handed to row() came from the abandoned pass; begin() runs again on the
        // next one and has to drop them.
        notUtf8Line = csv.badLine();
    }
    if (notUtf8Line && warnings)
        *warnings << QCoreApplication::translate("Gtfs", "%1 is not UTF-8 (line %2 is not): read as Shift_JIS (code page 932)")
                         .arg(name)
                         .arg(notUtf8Line);
    return true;
}
