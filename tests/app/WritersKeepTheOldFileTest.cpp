// Every writer of the simulator's own files on a disk that takes nothing more, and
// into a folder that is gone: each says which file and why, and the old file stays.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <sys/resource.h>

#include "app/PanelZoomFile.h"
#include "core/IniValuesFile.h"
#include "core/SafeFile.h"
#include "settings/IniFile.h"
#include "settings/IniSnapshot.h"
#include "sound/SampleSounds.h"
#include "sound/VoiceSettings.h"

namespace {

// Files larger than a few bytes cannot be written while it lives, as on a full disk.
class SmallDisk {
public:
    // Lowers the limit for the whole process, so one object may live only around the write under
    // test.
    SmallDisk()
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        // A write past the limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored the write fails with an error instead, which is what the writers have to
        // report.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old_;
        // Only the soft limit goes down; the hard one stays, so the destructor may raise it again
        // without special rights.
        small.rlim_cur = 8;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~SmallDisk()
    {
        // The limit goes back before the signal handler, so the default handler is not in force
        // while files are still limited.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

struct Writer {
    const char* name;
    QString file;   // in the folder given
    // Writes the file anew; false with the error when it could not.
    std::function<bool(const QString& path, QString* error)> write;
};

QString textOf(const SafeFile::Error& e)
{
    return e.text();
}

// One entry for each writer, all brought to the same shape: a path in, success and an error text
// out.
std::vector<Writer> writers()
{
    return {
        {"settings", QStringLiteral("FD-630.in4"),
         [](const QString& path, QString* error) {
             IniSnapshot s;
             s.options.folders.Text2[0] = QStringLiteral("/home/driver/運賃");
             return saveAtomically(path, s, error);
         }},
        {"display size", QStringLiteral("FD-630.view.ini"),
         [](const QString& path, QString* error) {
             // PanelZoomFile takes a folder and a name, not a path. The name here and the entry's
             // file must agree, or the tests look at another file than the one written.
             const QFileInfo info(path);
             SafeFile::Error e;
             const bool ok = PanelZoomFile(info.absolutePath(), QStringLiteral("FD-630")).save(3, &e);
             *error = textOf(e);
             return ok;
         }},
        {"voice", QStringLiteral("FD-630.voice.ini"),
         [](const QString& path, QString* error) {
             VoiceSettings v;
             v.voiceFile = QStringLiteral("/usr/share/hts-voice/nitech-jp-atr503-m001/nitech_jp_atr503_m001.htsvoice");
             v.speed = 1.25;
             SafeFile::Error e;
             const bool ok = v.save(path, &e);
             *error = textOf(e);
             return ok;
         }},
        {"sample sound", QStringLiteral("chime.wav"),
         [](const QString& path, QString* error) {
             SafeFile::Error e;
             const bool ok = SampleSounds::writeWav(path, SampleSounds::blip(), SampleSounds::kBlipRate, &e);
             *error = textOf(e);
             return ok;
         }},
    };
}

const QByteArray kOld = "old file, kept whole";

TEST(Writers, OnAFullDiskOrWithoutTheirFolderKeepTheOldFileAndSayWhy)
{
    for (const Writer& w : writers()) {
        for (const bool full : {true, false}) {
            SCOPED_TRACE(std::string(w.name) + (full ? ", full disk" : ", folder gone"));
            QTemporaryDir dir;
            // Nothing creates "gone", so the folder is missing although its parent exists.
            const QString folder = full ? dir.path() : dir.filePath(QStringLiteral("gone"));
            const QString path = QDir(folder).filePath(w.file);
            // Written before the limit is set, since the 20 bytes of kOld would not fit into 8.
            // The file is closed, and so flushed, at the end of this block.
            if (full) {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(kOld);
            }
            QString error;
            bool written = false;
            {
                // Empty in the "folder gone" case. The inner scope lifts the limit before the
                // checks and before the next round makes its files.
                std::optional<SmallDisk> disk;
                if (full)
                    disk.emplace();
                written = w.write(path, &error);
            }
            EXPECT_FALSE(written);
            // Only the path in front is compared, as the reason after it differs between the two
            // cases.
            EXPECT_TRUE(error.startsWith(path + QStringLiteral(": "))) << error.toStdString();
            if (full) {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                EXPECT_EQ(f.readAll(), kOld);
                // Hidden files count too, so a leftover whose name begins with a dot is found. The
                // one file allowed is the old one.
                EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1) << "temporary file left";
            }
        }
    }
}

TEST(Writers, WithRoomWriteWhatReadsBack)
{
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(w.file);
        QString error;
        EXPECT_TRUE(w.write(path, &error)) << error.toStdString();
        // A file of 8 bytes or less would fit under SmallDisk's limit, and the test above would
        // then prove nothing for that writer.
        EXPECT_GT(QFileInfo(path).size(), 8);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
    QTemporaryDir dir;
    const QString voice = dir.filePath(QStringLiteral("FD-630.voice.ini"));
    VoiceSettings v;
    v.voiceFile = QStringLiteral("/voices/声.htsvoice");
    v.pitch = -2.5;
    ASSERT_TRUE(v.save(voice));
    EXPECT_EQ(VoiceSettings::load(voice, QString()), v);
    const PanelZoomFile zoom(dir.path(), QStringLiteral("FD-630"));
    ASSERT_TRUE(zoom.save(2));
    EXPECT_EQ(zoom.load(), 2);
}

} // namespace
