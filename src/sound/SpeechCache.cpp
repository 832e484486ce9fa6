/*
 * Keeps synthesised speech as WAV files in one folder, each named by a hash of what determines its
 * sound. A caller gets the name from key(), tries load(), and after synthesising hands the new
 * file to store(), which trims the folder. File modification times serve as the record of use:
 * load() renews them and trim() deletes from the oldest. One mutex covers the file work after
 * construction, and an empty folder_ marks a cache that keeps nothing.
 */
#include "sound/SpeechCache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>

#include <algorithm>
#include <sys/stat.h>

#include "core/SafeFile.h"
#include "sound/SoundDecoder.h"

namespace {

const QString kSuffix = QStringLiteral(".wav");

} // namespace

QString SpeechCache::defaultFolder()
{
    QString base = QFile::decodeName(qgetenv("XDG_CACHE_HOME"));
    // A relative value is treated as unset; it would move the cache with the working directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::home().filePath(QStringLiteral(".cache"));
    return QDir(base).filePath(QStringLiteral("FD-630/speech"));
}

SpeechCache::SpeechCache(const QString& folder, qint64 maxBytes)
    : folder_(folder.isEmpty() ? defaultFolder() : folder), maxBytes_(maxBytes)
{
    if (!QDir().mkpath(folder_)) {
        // The empty name is what contains(), load() and store() test before touching the disk.
        folder_.clear();
        return;
    }
    // Announcements may be private texts: the folder and its files are the user's alone,
    // also those an earlier version left open to others.
    ::chmod(QFile::encodeName(folder_).constData(), 0700);
    const QDir dir(folder_);
    for (const QString& name : dir.entryList({u'*' + kSuffix}, QDir::Files))
        ::chmod(QFile::encodeName(dir.filePath(name)).constData(), 0600);
    // The *.wav pattern does not match these names, so trim() would neither count nor delete them.
    for (const QString& name : dir.entryList({u'*' + kSuffix + QStringLiteral(".part")}, QDir::Files))
        QFile::remove(dir.filePath(name));
    SafeFile::removeStale(folder_);
}

QString SpeechCache::key(const QString& line, const VoiceSettings& voice, const QString& dictionary)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // 17 significant digits tell any two different doubles apart, so the slightest voice change
    // gives another key. The line is appended after the arg() calls, so a "%1" in the text is not
    // taken for a placeholder.
    const QString id = QStringLiteral("1\n%1\n%2\n%3\n%4\n%5\n")
                           .arg(dictionary, voice.voiceFile)
                           .arg(voice.speed, 0, 'g', 17)
                           .arg(voice.pitch, 0, 'g', 17)
                           .arg(voice.volume, 0, 'g', 17);
    hash.addData((id + line).toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

bool SpeechCache::contains(const QString& key) const
{
    if (folder_.isEmpty())
        return false;
    QMutexLocker lock(&mutex_);
    // Tests presence only: a damaged file counts as contained until load() fails to decode it and
    // removes it.
    return QFileInfo(QDir(folder_).filePath(key + kSuffix)).isFile();
}

PcmPtr SpeechCache::load(const QString& key)
{
    if (folder_.isEmpty())
        return nullptr;
    QMutexLocker lock(&mutex_);
    const QString path = QDir(folder_).filePath(key + kSuffix);
    if (!QFileInfo(path).isFile())
        return nullptr;
    PcmPtr pcm = SoundDecoder::decodeSndfile(path);
    if (!pcm) {
        QFile::remove(path);
        return nullptr;
    }
    // Used now: the last to go when the cache is trimmed.
    QFile file(path);
    // ReadWrite because setting the time needs an open file and WriteOnly alone would truncate it.
    // If the open fails the sound is still returned, only its age stays old.
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
    return pcm;
}

bool SpeechCache::store(const QString& key, const QString& wavPath)
{
    // With no folder the caller's WAV is left where it is; past this point it is removed whether
    // or not storing succeeds.
    if (folder_.isEmpty())
        return false;
    QMutexLocker lock(&mutex_);
    const QString target = QDir(folder_).filePath(key + kSuffix);
    // Moved into place whole, so a reader never sees half a file; across file systems
    // the safe writer copies it.
    const QByteArray from = QFile::encodeName(wavPath);
    // The mode is narrowed before the move, so the file is never in the cache with wider access.
    // rename() replaces an entry of the same key.
    bool placed = ::chmod(from.constData(), 0600) == 0
               && ::rename(from.constData(), QFile::encodeName(target).constData()) == 0;
    if (!placed) {
        QFile wav(wavPath);
        placed = wav.open(QIODevice::ReadOnly) && SafeFile::writePrivate(target, wav.readAll());
    }
    QFile::remove(wavPath);
    if (!placed)
        return false;
    trim();
    return true;
}

qint64 SpeechCache::sizeOnDisk() const
{
    QMutexLocker lock(&mutex_);
    qint64 total = 0;
    for (const QFileInfo& f : QDir(folder_).entryInfoList({u'*' + kSuffix}, QDir::Files))
        total += f.size();
    return total;
}

// Call with mutex_ held, as store() does; locking it again here would deadlock. With a bound of 64
// MB and files of 30, 20 and 20 MB, oldest first, the 30 MB file goes and 40 MB stay.
void SpeechCache::trim()
{
    QFileInfoList files = QDir(folder_).entryInfoList({u'*' + kSuffix}, QDir::Files);
    qint64 total = 0;
    for (const QFileInfo& f : files)
        total += f.size();
    if (total <= maxBytes_)
        return;
    std::sort(files.begin(), files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    for (const QFileInfo& f : files) {
        if (total <= maxBytes_)
            break;
        // Only a successful removal lowers the total, so a file that cannot be deleted makes the
        // next oldest go instead.
        if (QFile::remove(f.absoluteFilePath()))
            total -= f.size();
    }
}
