/*
 * Runs the whole simulator against settings files in temporary folders and checks what start-up
 * makes of them: no file, a complete one, a damaged one, one cut short, one with windows off the
 * screen. A start reads FD-630.in4 from the given folder and applies it to the store, the panel
 * and the console; SaveIni() writes that file from what is in use. A ModalCatcher must exist
 * before the start, since messages appear during it. Restart cases end the first simulator before
 * starting the second, so values can only travel through the file.
 */
#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ModalCatcher.h"
#include "TestSimulator.h"
#include "app/Simulator.h"
#include "console/SequenceTimer.h"
#include "console/frmCtl.h"
#include "controls/digit/M_Degit.h"
#include "controls/stopname/ChimeiCtl_B.h"
#include "panel/Form1.h"
#include "settings/SettingsStore.h"
#include "settings/IniFile.h"
#include "settings/mdlIniIo.h"
#include "sound/AudioEngine.h"

namespace {

std::unique_ptr<Simulator> startSimulator(const QString& folder)
{
    return startTestSimulator(folder);
}

// A failed ASSERT ends only this helper, so the failure is recorded but the calling test goes on.
// The file is closed when f goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened gives the same result as an empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(MdlIniIo, SettingsPathGetsOneSeparator)
{
    EXPECT_EQ(mdlIniIo::settingsPath(QStringLiteral("/opt/fd"), QStringLiteral("FD-630")), QStringLiteral("/opt/fd/FD-630.in4"));
    EXPECT_EQ(mdlIniIo::settingsPath(QStringLiteral("/opt/fd/"), QStringLiteral("FD-630")), QStringLiteral("/opt/fd/FD-630.in4"));
}

TEST(MdlIniIo, FirstRunShowsNoMessageAndExitWritesTheDefaults)
{
    QTemporaryDir dir;
    ModalCatcher catcher;
    auto sim = startSimulator(dir.path());
    EXPECT_TRUE(catcher.seen().empty());
    EXPECT_EQ(sim->settings().Command5[1], 0xC0FFC0u);   // the model's defaults
    ASSERT_TRUE(sim->ini().SaveIni());
    QFile f(dir.filePath(QStringLiteral("FD-630.in4")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Every text is empty but the fixed date "yyyy/mm/dd".
    EXPECT_EQ(f.size(), 274 + 10);
}

TEST(MdlIniIo, EverythingComesBackAfterARestart)
{
    QTemporaryDir dir;
    {
        auto sim = startSimulator(dir.path());
        SettingsStore& s = sim->settings();
        s.Text2[0] = QStringLiteral("/データ/運賃");
        s.Check1 = 1;
        s.Combo2 = 3;
        s.Command8 = {0x101010, 0x202020, 0x0000FF};
        s.Combo3 = 2;
        s.setOption6(0);
        s.txtSelectSound[7] = QStringLiteral("/音/チャイム.wav");
        s.CustomColours[16] = 0x123456;
        sim->panel().move(45, 60);
        ConsoleSettings c = sim->console().GetCtrlDataInfo();
        c.EntryMode = 1;
        c.ScrollSpeed = 50;
        c.LateNight = 1;
        // Saved positions count fifteenths of a pixel: 300 / 15 = 20 and 450 / 15 = 30, the point
        // checked after the restart.
        c.Left = 300;
        c.Top = 450;
        sim->console().SetCtrlDataInfo(c);
        for (int i = 1; i <= 6; ++i) {
            sim->panel().Degit[std::size_t(i)]->setZeroMode(3);
            sim->panel().Degit[std::size_t(i)]->setFillZero(2);
        }
        ASSERT_TRUE(sim->ini().SaveIni());
    }
    auto sim = startSimulator(dir.path());
    const SettingsStore& s = sim->settings();
    EXPECT_EQ(s.Text2[0], QStringLiteral("/データ/運賃"));
    EXPECT_EQ(s.Check1, 1);
    EXPECT_EQ(s.Combo2, 3);
    EXPECT_EQ(s.Command8[2], 0x0000FFu);
    EXPECT_EQ(s.Combo3, 2);
    EXPECT_TRUE(s.Option6[0]);
    EXPECT_FALSE(s.Option6[1]);
    EXPECT_EQ(s.txtSelectSound[7], QStringLiteral("/音/チャイム.wav"));
    EXPECT_EQ(s.CustomColours[16], 0x123456u);
    EXPECT_EQ(sim->panel().pos(), QPoint(45, 60));
    EXPECT_EQ(sim->console().pos(), QPoint(20, 30));
    EXPECT_EQ(sim->console().EntryMode, 1);
    EXPECT_EQ(sim->console().HScroll1[0]->value(), 50);
    EXPECT_TRUE(sim->console().Check2->isChecked());
    EXPECT_EQ(sim->panel().ChimeiCtl->FontMode(), 2);
    // isHidden() asks whether the label itself was hidden, so the answer does not depend on the
    // panel being on screen.
    EXPECT_FALSE(sim->panel().lblSeiriNum[1]->isHidden());
    EXPECT_EQ(sim->panel().lblSeiriNum[1]->text(), QStringLiteral("な し"));
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(sim->panel().Degit[std::size_t(i)]->ZeroMode(), 3);
        EXPECT_EQ(sim->panel().Degit[std::size_t(i)]->FillZero(), 2);
        EXPECT_EQ(sim->panel().Degit[std::size_t(i)]->DegitForeColor(), 0x0000FFu);
        EXPECT_EQ(sim->panel().Degit[std::size_t(i)]->Value().toString(), QStringLiteral(" "));
    }
}

TEST(MdlIniIo, ABrokenFileIsReportedAndKeptBesideIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("FD-630.in4"));
    const QString bad = path + QStringLiteral(".bad");
    // A whole file whose fixed date (byte 136 when every text is empty) claims 4096 bytes.
    QByteArray broken = IniFile::encode(IniSnapshot{});
    // The length is stored low byte first: 0x00, 0x10 is 0x1000 = 4096, far more than the file
    // holds.
    broken[136] = char(0x00);
    broken[137] = char(0x10);
    // An earlier copy is already in place, so the comparison at the end also proves that the new
    // bad file replaces it.
    writeFile(bad, "an older copy");
    writeFile(path, broken);

    ModalCatcher catcher;
    auto sim = startSimulator(dir.path());
    // Fatal on failure, because the next lines index the first message.
    ASSERT_EQ(catcher.seen().size(), 1u);
    EXPECT_EQ(catcher.seen()[0].title, QStringLiteral("トルマリオVed4"));
    const QStringList lines = catcher.seen()[0].text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("エラー Code:")));
    EXPECT_EQ(lines[2], QStringLiteral("モジュール:mdlIniIo.LoadIni()"));
    EXPECT_EQ(lines[3], QStringLiteral("読み込めなかった設定ファイルは FD-630.in4.bad として残しました。"));
    EXPECT_EQ(sim->settings().Command5[0], 0xFFFFFFu);

    // The exit writes the settings in use; the file as found stays in the copy.
    ASSERT_TRUE(sim->ini().SaveIni());
    EXPECT_EQ(readFile(bad), broken);
    EXPECT_NE(readFile(path), broken);
}

// A file cut short loads what it holds; every field after the cut keeps its first-run value.
TEST(MdlIniIo, AFileCutShortKeepsTheDefaultsOfWhatItLacks)
{
    IniSnapshot saved;
    saved.options.panel.Check2 = 1;
    saved.options.digits.Command8 = {0x111111, 0x222222, 0x333333};
    saved.options.stopName.Command9 = {0x444444, 0x555555};
    saved.console.ScrollSpeed = 40;
    saved.console.Left = 300;
    saved.console.Top = 450;
    const QByteArray full = IniFile::encode(saved);
    // The offsets below hold only while every text is empty; a layout of another length stops the
    // test here.
    ASSERT_EQ(full.size(), 274);
    // Offsets in a file whose texts are empty.
    constexpr int kCommand8 = 44, kCommand9 = 76, kConsole = 138, kConsoleLeft = 152;
    // The flags say which groups must have been loaded at each cut. A value counts only if its
    // bytes are complete: Command8 starts at 44, so a cut at 46 leaves half a colour and all three
    // digit colours stay at their defaults. The console's left starts 14 bytes into the record at
    // 138, so a cut at 154 still yields the scroll speed but no saved place.
    struct Cut { const char* name; int bytes; bool digitColours, stopColours, speed, place; } cuts[] = {
        {"before the digit colours", kCommand8, false, false, false, false},
        {"inside the background colour", kCommand8 + 2, false, false, false, false},
        {"before the stop-name colours", kCommand9, true, false, false, false},
        {"inside the console's left", kConsoleLeft + 2, true, true, true, false},
        {"before the console record", kConsole, true, true, false, false},
        {"whole file", 274, true, true, true, true},
    };
    const IniSnapshot defaults;
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("FD-630.in4")), full.left(c.bytes));
        ModalCatcher catcher;
        auto sim = startSimulator(dir.path());
        EXPECT_TRUE(catcher.seen().empty());
        // Check2 lies before the first cut, so it is loaded in every row and proves that the short
        // file was read and not refused.
        EXPECT_EQ(sim->settings().Check2, 1);
        const auto& digit = c.digitColours ? saved.options.digits.Command8 : defaults.options.digits.Command8;
        EXPECT_EQ(sim->settings().Command8, digit);
        // Command8 is ordered background, base, digit. Looking at the widget as well as the store
        // shows that the colours were also applied.
        M_Degit* d = sim->panel().Degit[1];
        EXPECT_EQ(d->BackColor(), digit[0]);
        EXPECT_EQ(d->BaseForeColor(), digit[1]);
        EXPECT_EQ(d->DegitForeColor(), digit[2]);
        const auto& stop = c.stopColours ? saved.options.stopName.Command9 : defaults.options.stopName.Command9;
        EXPECT_EQ(sim->panel().ChimeiCtl->BackColor(), stop[0]);
        EXPECT_EQ(sim->panel().ChimeiCtl->ForeColor(), stop[1]);
        EXPECT_EQ(sim->console().HScroll1[0]->value(), c.speed ? 40 : 1);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Without a complete saved place the console goes to the bottom right corner of the
        // screen, its frame included.
        if (c.place)
            EXPECT_EQ(sim->console().pos(), QPoint(20, 30));
        else
            EXPECT_EQ(sim->console().frameGeometry().bottomRight(), screen.bottomRight());
    }
}

TEST(MdlIniIo, AWindowSavedOffEveryScreenIsPulledInToTheNearestPlaceOnIt)
{
    QTemporaryDir dir;
    {
        auto sim = startSimulator(dir.path());
        // Each axis is corrected by itself: the panel is pulled back on both, while the console's
        // x goes to the left edge and its y of 20, already on the screen, stays.
        sim->panel().move(100000, 100000);
        sim->console().move(-50000, 20);
        ASSERT_TRUE(sim->ini().SaveIni());
    }
    auto sim = startSimulator(dir.path());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(sim->panel().frameGeometry().bottomRight(), screen.bottomRight());
    EXPECT_EQ(sim->console().frameGeometry().topLeft(), QPoint(screen.left(), 20));
}
