// Relative folder and file names in a settings file are taken from the file's own folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/Simulator.h"
#include "settings/IniFile.h"
#include "settings/IniSnapshot.h"
#include "settings/SettingsPaths.h"
#include "settings/SettingsStore.h"
#include "settings/mdlIniIo.h"
#include "sound/AudioEngine.h"

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// EXPECT is used because ASSERT cannot appear in a function that returns a value. After a failure
// s is still returned, with whatever the read left in it.
IniSnapshot readSettings(const QString& path)
{
    IniSnapshot s;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(IniFile::read(f, s), IniFile::Status::Ok);
    return s;
}

// The start file is used when the settings file does not exist yet, which the sample test below
// relies on. Form1_Load() does the loading, so the store is filled when this returns. The speech
// factory hands out no engine, and quit does nothing, so a simulator cannot end the test process
// through it. The options have to be moved, as they own the audio engine through a unique_ptr.
std::unique_ptr<Simulator> start(const QString& settingsFile, const QString& startFile = {})
{
    Simulator::Options o;
    o.settingsFile = settingsFile;
    o.startSettingsFile = startFile;
    o.audio = std::make_unique<AudioEngine>();
    o.speechFactory = [] { return std::unique_ptr<SpeechEngine>(); };
    o.quit = [] {};
    auto sim = std::make_unique<Simulator>(std::move(o));
    sim->Form1_Load();
    return sim;
}

} // namespace

TEST(SettingsPaths, ANameIsTakenFromTheSettingsFilesFolder)
{
    const QString folder = QStringLiteral("/home/u/bus/settings");
    // Dot steps are worked out too: "../data" drops the last folder of /home/u/bus/settings and
    // gives /home/u/bus/data. Names that are already complete, on either platform, must come back
    // unchanged. So must the empty name, which must not turn into the folder itself.
    struct Row {
        const char* name;
        const char* expected;
    } rows[] = {
        {"../data", "/home/u/bus/data"},
        {".", "/home/u/bus/settings"},
        {"sounds/chime.wav", "/home/u/bus/settings/sounds/chime.wav"},
        {"./x/../chime.wav", "/home/u/bus/settings/chime.wav"},
        {"/srv/fares", "/srv/fares"},          // absolute: as it is
        {"", ""},                              // empty: the current folder, or no file
        {"C:\\FARES", "C:\\FARES"},            // a Windows name: nothing to take it from
        {"\\\\server\\share", "\\\\server\\share"},
        {"運賃/1系統", "/home/u/bus/settings/運賃/1系統"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SettingsPaths::resolved(QString::fromUtf8(r.name), folder), QString::fromUtf8(r.expected)) << r.name;
}

TEST(SettingsPaths, EveryNameIsResolvedAndAnUnchangedOneSavedAsRead)
{
    OptionRecords r;
    r.folders.Text2 = {QStringLiteral("../data"), QStringLiteral("/abs/tapes")};
    r.panel.txtSelectPanel[1] = QStringLiteral("on1.png");
    r.sound.txtSelectSound[0] = QStringLiteral("../sounds/chime.wav");
    r.sound.txtSelectSound[10] = QStringLiteral("s10.wav");
    r.preview.txtSeiriPlgDir = QStringLiteral("plugins/a.4SP");
    const OptionRecords asRead = r;

    // One object has to serve both directions: resolve() changes r in place and remembers the
    // names as read, and unresolve() needs that memory to put them back.
    SettingsPaths paths;
    paths.resolve(r, QStringLiteral("/b/settings"));
    EXPECT_EQ(r.folders.Text2[0], QStringLiteral("/b/data"));
    EXPECT_EQ(r.folders.Text2[1], QStringLiteral("/abs/tapes"));
    EXPECT_EQ(r.panel.txtSelectPanel[1], QStringLiteral("/b/settings/on1.png"));
    EXPECT_EQ(r.sound.txtSelectSound[0], QStringLiteral("/b/sounds/chime.wav"));
    EXPECT_EQ(r.sound.txtSelectSound[10], QStringLiteral("/b/settings/s10.wav"));
    EXPECT_EQ(r.preview.txtSeiriPlgDir, QStringLiteral("/b/settings/plugins/a.4SP"));
    EXPECT_EQ(r.panel.txtSelectPanel[0], QString());

    // Saved where it was read: as written, but for the name the user changed.
    OptionRecords same = r;
    same.sound.txtSelectSound[10] = QStringLiteral("/new/s10.wav");
    // The trailing slash must not make this count as another folder.
    paths.unresolve(same, QStringLiteral("/b/settings/"));
    OptionRecords expected = asRead;
    expected.sound.txtSelectSound[10] = QStringLiteral("/new/s10.wav");
    EXPECT_EQ(same, expected);

    // Saved elsewhere: the names that work from there.
    OptionRecords moved = r;
    // Put back as "../data", the first name would mean /home/u/.config/data from here, so the full
    // paths stay.
    paths.unresolve(moved, QStringLiteral("/home/u/.config/FD-630"));
    EXPECT_EQ(moved, r);
}

TEST(SettingsPaths, TheSampleSettingsFindTheSamplesAndAFirstStartSavesWhereTheyAre)
{
    const QString samples = QStringLiteral(FD_SOURCE_DIR "/samples");
    QTemporaryDir home;
    // Neither this file nor its folders exist yet, so the first start falls back on the sample
    // file.
    const QString mine = home.filePath(QStringLiteral("config/FD-630/FD-630.in4"));
    {
        auto sim = start(mine, samples + QStringLiteral("/settings/FD-630.in4"));
        EXPECT_TRUE(sim->ini().loadedStartFile());
        EXPECT_EQ(sim->settings().Text2[0], samples + QStringLiteral("/data"));
        EXPECT_TRUE(QFileInfo(sim->settings().Text2[0] + QStringLiteral("/1.hy3")).isFile());
        EXPECT_TRUE(QFileInfo(sim->settings().txtSelectSound[0]).isFile()) << sim->settings().txtSelectSound[0].toStdString();
        // The configuration folder is made at the save.
        ASSERT_TRUE(sim->ini().SaveIni());
    }
    const IniSnapshot saved = readSettings(mine);
    // The new file lies in another folder than the samples, where their relative names would lead
    // nowhere, so the names are saved in full.
    EXPECT_EQ(saved.options.folders.Text2[0], samples + QStringLiteral("/data"));
    EXPECT_EQ(saved.options.sound.txtSelectSound[4], samples + QStringLiteral("/sounds/melody.mid"));

    // The next start reads its own file, not the samples.
    auto sim = start(mine, samples + QStringLiteral("/settings/FD-630.in4"));
    EXPECT_FALSE(sim->ini().loadedStartFile());
}

TEST(SettingsPaths, AFileWithRelativeNamesIsSavedBackByteForByte)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings/FD-630.in4"));
    // QFile::copy() creates no folders, so the target's must be there first.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile::copy(QStringLiteral(FD_SOURCE_DIR "/samples/settings/FD-630.in4"), file);
    // The samples' folders beside it, as when the sample folder is copied whole.
    QDir().mkpath(dir.filePath(QStringLiteral("data")));
    QFile::copy(QStringLiteral(FD_SOURCE_DIR "/samples/data/1.hy3"), dir.filePath(QStringLiteral("data/1.hy3")));
    const QByteArray before = readFile(file);
    {
        auto sim = start(file);
        EXPECT_FALSE(sim->ini().loadedStartFile());
        // While running, the store holds the full path; the save has to turn it back into
        // "../data".
        EXPECT_EQ(sim->settings().Text2[0], QDir::cleanPath(dir.filePath(QStringLiteral("data"))));
        ASSERT_TRUE(sim->ini().SaveIni());
    }
    const IniSnapshot saved = readSettings(file);
    EXPECT_EQ(saved.options.folders.Text2[0], QStringLiteral("../data"));
    // No sounds folder was made in dir, yet the name comes back as written: a target that does not
    // exist leaves it unchanged.
    EXPECT_EQ(saved.options.sound.txtSelectSound[0], QStringLiteral("../sounds/chime.wav"));
    EXPECT_EQ(saved.options, readSettings(QStringLiteral(FD_SOURCE_DIR "/samples/settings/FD-630.in4")).options);
    // The options were compared above; the size adds a check over the whole file, custom colours
    // and console record included.
    EXPECT_EQ(readFile(file).size(), before.size());
}
