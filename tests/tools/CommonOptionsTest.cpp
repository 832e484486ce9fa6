// Every program answers --help, --version and a wrong option the same way, with
// no display to open.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "ToolRunner.h"

namespace {

struct Answer {
    // Stays -1 when the program did not end normally, which matches neither of the statuses
    // expected below, 0 and 2.
    int exit = -1;
    QString out;
    QString err;
};

Answer runWithoutDisplay(const QString& exe, const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: a platform plug-in chosen for the test run would otherwise hide a
    // program that tries to open a window before it answers.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QString::fromLatin1(name));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(exe, args);
    Answer a;
    // waitForFinished is also false when the program could not be started, so that case ends here
    // too, with the same text. The second wait lets the killed process end before the QProcess is
    // destroyed.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished();
        a.err = QStringLiteral("crashed or hung");
        return a;
    }
    a.exit = p.exitCode();
    a.out = QString::fromUtf8(p.readAllStandardOutput());
    a.err = QString::fromUtf8(p.readAllStandardError());
    return a;
}

} // namespace

TEST(CommonOptions, EveryProgramAnswersHelpVersionAndAWrongOptionWithoutADisplay)
{
    const QString version = QStringLiteral("%1.%2.%3").arg(FD_VERSION_MAJOR).arg(FD_VERSION_MINOR).arg(FD_VERSION_PATCH);
    const QStringList programs = {QStringLiteral("FD-630"), QStringLiteral("fd-data"), QStringLiteral("fd-snapshot"),
                                  QStringLiteral("fd-edit"), QStringLiteral("fd-record"), QStringLiteral("fd-ctl"),
                                  QStringLiteral("fd-gen-sounds")};
    for (const QString& name : programs) {
        SCOPED_TRACE(name.toStdString());
        const QString exe = name == u"FD-630" ? QStringLiteral(FD_BINARY_DIR "/FD-630") : toolPath(name);
        // A missing program is a failure here, not a skip, and the loop goes on so that one run
        // reports all the programs that fail.
        if (!QFileInfo(exe).isExecutable()) {
            ADD_FAILURE() << "not built: " << exe.toStdString();
            continue;
        }
        const Answer help = runWithoutDisplay(exe, {QStringLiteral("--help")});
        EXPECT_EQ(help.exit, 0) << help.err.toStdString();
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: ") + name)) << help.out.toStdString();
        EXPECT_EQ(help.err, QString());
        EXPECT_EQ(runWithoutDisplay(exe, {QStringLiteral("-h")}).out, help.out);

        const Answer v = runWithoutDisplay(exe, {QStringLiteral("--version")});
        EXPECT_EQ(v.exit, 0) << v.err.toStdString();
        // The whole output is compared: with version numbers 1, 2 and 3, fd-data must print
        // "fd-data 1.2.3" and one newline, nothing more.
        EXPECT_EQ(v.out, name + u' ' + version + u'\n');

        const Answer wrong = runWithoutDisplay(exe, {QStringLiteral("--no-such-option")});
        // A wrong option belongs on the error output alone, with the program's name in front and a
        // pointer to --help; standard output must stay empty.
        EXPECT_EQ(wrong.exit, 2);
        EXPECT_EQ(wrong.out, QString());
        EXPECT_TRUE(wrong.err.startsWith(name + QStringLiteral(": ")) && wrong.err.contains(u"no-such-option")
                    && wrong.err.contains(QStringLiteral("--help")))
            << wrong.err.toStdString();
    }
}
