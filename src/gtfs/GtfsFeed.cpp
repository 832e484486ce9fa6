#include "gtfs/GtfsFeed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

struct GtfsFeed::Zip {
    zip_t* archive = nullptr;
    ~Zip()
    {
        if (archive)
            zip_discard(archive);
    }
};

GtfsFeed::GtfsFeed() = default;
GtfsFeed::~GtfsFeed() = default;

bool GtfsFeed::open(const QString& path, QString* error)
{
    zip_.reset();
    folder_.clear();
    const QFileInfo info(path);
    if (info.isDir()) {
        folder_ = info.absoluteFilePath();
        return true;
    }
    if (!info.exists()) {
        *error = QStringLiteral("%1: no such file or folder").arg(path);
        return false;
    }
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, code);
        *error = QStringLiteral("%1: not a readable zip archive or folder (%2)")
                     .arg(path, QString::fromLocal8Bit(zip_error_strerror(&ze)));
        zip_error_fini(&ze);
        return false;
    }
    zip_ = std::make_unique<Zip>();
    zip_->archive = archive;
    return true;
}

std::optional<QByteArray> GtfsFeed::read(const QString& name, QString* error) const
{
    if (!zip_) {
        QFile file(QDir(folder_).filePath(name));
        if (!file.exists())
            return std::nullopt;
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: cannot open: %2").arg(name, file.errorString());
            return std::nullopt;
        }
        if (file.size() > kMaxFileBytes) {
            *error = QStringLiteral("%1: larger than %2 MB").arg(name).arg(kMaxFileBytes >> 20);
            return std::nullopt;
        }
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            *error = QStringLiteral("%1: cannot read: %2").arg(name, file.errorString());
            return std::nullopt;
        }
        return bytes;
    }

    const QByteArray wanted = name.toUtf8();
    zip_int64_t index = zip_name_locate(zip_->archive, wanted.constData(), 0);
    if (index < 0)
        index = zip_name_locate(zip_->archive, wanted.constData(), ZIP_FL_NODIR);
    if (index < 0)
        return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_->archive, zip_uint64_t(index), 0, &st) != 0) {
        *error = QStringLiteral("%1: cannot read from the archive").arg(name);
        return std::nullopt;
    }
    if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(kMaxFileBytes)) {
        *error = QStringLiteral("%1: larger than %2 MB").arg(name).arg(kMaxFileBytes >> 20);
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen_index(zip_->archive, zip_uint64_t(index), 0);
    if (!file) {
        *error = QStringLiteral("%1: cannot read from the archive: %2")
                     .arg(name, QString::fromLocal8Bit(zip_strerror(zip_->archive)));
        return std::nullopt;
    }
    QByteArray bytes;
    if (st.valid & ZIP_STAT_SIZE)
        bytes.reserve(qsizetype(st.size));
    char chunk[65536];
    bool failed = false;
    for (;;) {
        const zip_int64_t got = zip_fread(file, chunk, sizeof chunk);
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0)
            break;
        // The stored size is only a claim: the bound holds for what really comes out.
        if (bytes.size() + got > kMaxFileBytes) {
            zip_fclose(file);
            *error = QStringLiteral("%1: larger than %2 MB").arg(name).arg(kMaxFileBytes >> 20);
            return std::nullopt;
        }
        bytes.append(chunk, qsizetype(got));
    }
    const QString why = QString::fromLocal8Bit(zip_file_strerror(file));
    zip_fclose(file);
    if (failed) {
        *error = QStringLiteral("%1: cannot read from the archive: %2").arg(name, why);
        return std::nullopt;
    }
    return bytes;
}
