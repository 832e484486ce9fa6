/*
 * Checks the command line at three levels. A table of argument lists goes through
 * CommandLine::parse, and the action, exit code and texts of the result are compared, while
 * separate tests read the parsed values afterwards. The built executable is then started as a
 * child process to show that its output and exit codes agree with the parser's. Last, a Simulator
 * is given a settings file of the user's choice, saves to it, and a second one must load the same
 * state from it.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSimulator.h"
#include "app/CommandLine.h"
#include "console/frmCtl.h"
#include "settings/mdlIniIo.h"

namespace {

// One row of the parse table. The two text fields are fragments to be found anywhere in the
// output, not whole messages, so wording around them may change without breaking a row.
struct ParseCase {
    const char* name;
    QStringList args;
    CommandLine::Action action;
    int exitCode;
    const char* outContains;
    const char* errContains;
};

// Readable in test listings instead of a byte dump.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class CommandLineParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParse, GivesTheActionAndTexts)
{
    // The program name goes in front because parse expects a full argument list, as
    // QCoreApplication::arguments() gives it. The rows hold only what follows the name.
    const ParseCase& c = GetParam();
    CommandLine cl;
    const CommandLine::Result r = cl.parse(QStringList{QStringLiteral("FD-630")} + c.args);
    EXPECT_EQ(r.action, c.action);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.outContains))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.errContains))) << r.err.toStdString();
    // Exit code 2 marks a usage error, and each such message must name the program first, as
    // command line tools do. Rows with exit code 0 are not held to this.
    if (c.exitCode == 2) {
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("FD-630: "))) << r.err.toStdString();
    }
}

// The exact text of --version, line end included. It is built from the version macros, so a new
// project version needs no change here.
const QString kVersion = QStringLiteral("FD-630 %1.%2.%3\n").arg(FD_VERSION_MAJOR).arg(FD_VERSION_MINOR).arg(FD_VERSION_PATCH);

// The last argument turns each row's name into part of the test's name. GoogleTest accepts only
// unique names of ASCII letters, digits and underscores there, so a new row needs a name such as
// "LogActionsEmpty", without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineParse,
    ::testing::Values(
        ParseCase{"Nothing", {}, CommandLine::Action::Run, 0, "", ""},
        ParseCase{"Help", {QStringLiteral("--help")}, CommandLine::Action::Exit, 0, "--settings <FILE>", ""},
        ParseCase{"ShortHelp", {QStringLiteral("-h")}, CommandLine::Action::Exit, 0, "Usage: FD-630", ""},
        ParseCase{"Version", {QStringLiteral("--version")}, CommandLine::Action::Exit, 0, "FD-630 4.", ""},
        ParseCase{"UnknownOption", {QStringLiteral("--bogus")}, CommandLine::Action::Exit, 2, "", "bogus"},
        ParseCase{"SettingsWithoutFile", {QStringLiteral("--settings")}, CommandLine::Action::Exit, 2, "", "settings"},
        ParseCase{"SettingsEmpty", {QStringLiteral("--settings=")}, CommandLine::Action::Exit, 2, "", "file name"},
        ParseCase{"SettingsFolder", {QStringLiteral("--settings"), QStringLiteral("/")}, CommandLine::Action::Exit, 2, "", "folder"},
        ParseCase{"Instance", {QStringLiteral("--instance"), QStringLiteral("bus_2")}, CommandLine::Action::Run, 0, "", ""},
        ParseCase{"InstanceNotAName", {QStringLiteral("--instance=2nd.sim")}, CommandLine::Action::Exit, 2, "", "--instance: '2nd.sim'"},
        ParseCase{"StrayArgument", {QStringLiteral("route1.hy3")}, CommandLine::Action::Exit, 2, "", "route1.hy3"},
        ParseCase{"LogActions", {QStringLiteral("--log-actions"), QStringLiteral("/tmp/take.txt")}, CommandLine::Action::Run, 0, "", ""},
        ParseCase{"LogActionsHelp", {QStringLiteral("--help")}, CommandLine::Action::Exit, 0, "--log-actions <FILE>", ""},
        ParseCase{"LogActionsEmpty", {QStringLiteral("--log-actions=")}, CommandLine::Action::Exit, 2, "", "--log-actions needs a file name"},
        ParseCase{"LogActionsFolder", {QStringLiteral("--log-actions"), QStringLiteral("/")}, CommandLine::Action::Exit, 2, "", "is a folder"},
        ParseCase{"LogActionsNoFolder", {QStringLiteral("--log-actions"), QStringLiteral("/no/such/folder/a.txt")}, CommandLine::Action::Exit, 2, "", "'/no/such/folder' does not exist"},
        // Qt's own options reach QApplication untouched.
        ParseCase{"QtPlatform", {QStringLiteral("-platform"), QStringLiteral("offscreen")}, CommandLine::Action::Run, 0, "", ""}),
    [](const ::testing::TestParamInfo<ParseCase>& i) { return std::string(i.param.name); });

// The table only looks for a fragment of the version; here the whole output must match, so an
// extra line would fail. The help must also stay silent about Qt's platform option, although the
// parser lets it through.
TEST(CommandLine, VersionIsTheProjectVersionAlone)
{
    CommandLine cl;
    EXPECT_EQ(cl.parse({QStringLiteral("FD-630"), QStringLiteral("--version")}).out, kVersion);
    const QString help = cl.parse({QStringLiteral("FD-630"), QStringLiteral("--help")}).out;
    EXPECT_FALSE(help.contains(QStringLiteral("platform")));
    // The form that works for the optional screen.
    EXPECT_TRUE(help.contains(QStringLiteral("--fullscreen[=SCREEN]"))) << help.toStdString();
}

TEST(CommandLine, FullscreenTakesAnOptionalScreenAndInstanceAName)
{
    // Three states are told apart: std::nullopt when --fullscreen is absent, an empty string when
    // it is given without a screen, and the screen's name or number otherwise.
    struct Row { QStringList args; std::optional<QString> fullscreen; QString instance; } rows[] = {
        {{}, std::nullopt, {}},
        {{QStringLiteral("--fullscreen")}, QString(), {}},
        {{QStringLiteral("--fullscreen=2")}, QStringLiteral("2"), {}},
        {{QStringLiteral("--fullscreen=HDMI-1"), QStringLiteral("--instance"), QStringLiteral("left")},
         QStringLiteral("HDMI-1"), QStringLiteral("left")},
        {{QStringLiteral("--instance=right"), QStringLiteral("--fullscreen")}, QString(), QStringLiteral("right")},
    };
    // Each row gets a fresh CommandLine, so no value of an earlier row can make a later one pass.
    for (const Row& r : rows) {
        CommandLine cl;
        ASSERT_EQ(cl.parse(QStringList{QStringLiteral("FD-630")} + r.args).action, CommandLine::Action::Run)
            << r.args.join(u' ').toStdString();
        EXPECT_EQ(cl.values().fullscreen, r.fullscreen) << r.args.join(u' ').toStdString();
        EXPECT_EQ(cl.values().instance, r.instance);
    }
    // The screen is joined with "="; a separate word is not the option's.
    CommandLine cl;
    // The argument 2 and the expected exit code 2 are unrelated: the code is that of any usage
    // error, and the message quotes the argument.
    const CommandLine::Result r = cl.parse({QStringLiteral("FD-630"), QStringLiteral("--fullscreen"), QStringLiteral("2")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("unexpected argument '2'"))) << r.err.toStdString();
}

TEST(CommandLine, SettingsFileIsMadeAbsoluteAgainstTheCurrentFolder)
{
    CommandLine cl;
    ASSERT_EQ(cl.parse({QStringLiteral("FD-630"), QStringLiteral("--settings"), QStringLiteral("mine.in4")}).action,
              CommandLine::Action::Run);
    // A relative name is resolved while parsing. Started in /home/u, "mine.in4" becomes
    // "/home/u/mine.in4", so a later change of the current folder does not move the file.
    EXPECT_EQ(cl.values().settingsFile, QDir::current().absoluteFilePath(QStringLiteral("mine.in4")));
}

// The real executable: what a user types.
TEST(CommandLine, ExecutablePrintsVersionAndHelpWithoutADisplay)
{
    const QString exe = QStringLiteral(FD_BINARY_DIR "/FD-630");
    if (!QFile::exists(exe))
        GTEST_SKIP() << "FD-630 not built";
    // Results come back through references because ASSERT_TRUE needs a function returning void. A
    // failed assertion leaves only this lambda; the test itself goes on with the values the
    // variables held before.
    const auto run = [&](const QStringList& args, int& code, QByteArray& out, QByteArray& err) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Only the child's copy of the environment is changed. Without DISPLAY and an inherited
        // platform choice, the child has no X display and no offscreen setting to fall back on, so
        // a text printed after a window system is needed would not appear.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        p.start(exe, args);
        // False both when the program could not be started and when it still runs after 30
        // seconds.
        ASSERT_TRUE(p.waitForFinished(30000));
        code = p.exitCode();
        out = p.readAllStandardOutput();
        err = p.readAllStandardError();
    };
    int code = -1;
    QByteArray out, err;
    run({QStringLiteral("--version")}, code, out, err);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, kVersion.toUtf8());
    run({QStringLiteral("--help")}, code, out, err);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(out.contains("--settings")) << out.toStdString();
    run({QStringLiteral("--no-such-option")}, code, out, err);
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(err.startsWith("FD-630: ")) << err.toStdString();
}

// A full round trip: change a setting, save, start again, compare. The settings folder and the
// chosen file lie in different temporary folders, so it shows which of the two was used.
TEST(SettingsFileOption, IsReadAtStartAndWrittenAtSave)
{
    QTemporaryDir programDir, elsewhere;
    const QString file = elsewhere.filePath(QStringLiteral("mine.in4"));
    Simulator::Options o;
    o.settingsFolder = programDir.path();
    o.settingsFile = file;
    o.audio = std::make_unique<AudioEngine>();
    o.speechFactory = [] { return std::unique_ptr<SpeechEngine>(); };
    o.quit = [] {};
    int chosenSpeed = -1;
    {
        Simulator sim(std::move(o));
        sim.Form1_Load();
        EXPECT_EQ(sim.ini().path(), file);
        QScrollBar* speed = sim.console().HScroll1[0];
        // Moves the bar to whichever end it is not at, so the value differs from the one loaded at
        // the start. A bar at its maximum goes to the minimum, any other to the maximum.
        speed->setValue(speed->value() == speed->maximum() ? speed->minimum() : speed->maximum());
        chosenSpeed = speed->value();
        ASSERT_TRUE(sim.ini().SaveIni());
    }
    // The chosen file replaces the usual one: nothing may be written under the program folder's
    // default name.
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(mdlIniIo::settingsPath(programDir.path(), QStringLiteral("FD-630"))));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    // The same QFile is opened again below, which fails while it is still open.
    f.close();
    // A second start reads what was saved there, and saves the same bytes.
    Simulator::Options again;
    again.settingsFile = file;
    again.audio = std::make_unique<AudioEngine>();
    again.speechFactory = [] { return std::unique_ptr<SpeechEngine>(); };
    again.quit = [] {};
    Simulator sim(std::move(again));
    sim.Form1_Load();
    EXPECT_EQ(sim.console().HScroll1[0]->value(), chosenSpeed);
    ASSERT_TRUE(sim.ini().SaveIni());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Saving without a change must reproduce the file byte for byte, so loading may neither lose
    // nor reformat a value.
    EXPECT_EQ(f.readAll(), saved);
}

} // namespace
