// Writes the bundled sample sounds into the folder given (the project's is samples/sounds).
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include "core/SafeFile.h"
#include "platform/ToolArguments.h"
#include "sound/SampleSounds.h"

// Exit status 1 means that the folder or a file could not be written, and 2 that the folder was
// missing or more than one was named.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const char* const usage =
        "Usage: fd-gen-sounds FOLDER\n"
        "\n"
        "Writes the bundled sample sounds into FOLDER (created if missing): chime.wav,\n"
        "step.wav, chime.mp3 and melody.mid. The project's own are in samples/sounds:\n"
        "  fd-gen-sounds samples/sounds\n";
    if (const auto code = ToolArguments::answerHelpOrVersion(QStringLiteral("fd-gen-sounds"), args.mid(1), usage))
        return *code;
    // args[0] is the program, so a size of 2 means exactly one argument. "fd-gen-sounds -x" is
    // reported as an unknown option instead of creating a folder called "-x".
    if (args.size() == 2 && args[1].startsWith(u'-'))
        return ToolArguments::usageError(QStringLiteral("fd-gen-sounds"),
                                         QStringLiteral("unknown option '%1'").arg(args[1]));
    // Nothing is written without a folder named: a stray run must not fill the current one.
    if (args.size() != 2 || args[1].startsWith(u'-')) {
        QTextStream err(stderr);
        if (args.size() > 2)
            err << "fd-gen-sounds: only one folder, please\n";
        else
            err << "fd-gen-sounds: the output folder is needed\n";
        err << usage;
        return 2;
    }
    const QDir out(args[1]);
    // mkpath() creates missing parent folders too and succeeds when the folder is already there,
    // so a second run is no error.
    if (!QDir().mkpath(out.path())) {
        QTextStream(stderr) << "fd-gen-sounds: cannot create " << out.path() << "\n";
        return 1;
    }

    // Made once and used twice: chime.wav and chime.mp3 are written from the same samples at the
    // same rate.
    const auto chime = SampleSounds::chime();
    SafeFile::Error error;
    // The chain stops at the first failure, so the error still describes that file when it is
    // printed. If step.wav fails, chime.wav has been written already and stays, while chime.mp3
    // and melody.mid are not tried.
    const bool ok =
        SampleSounds::writeWav(out.filePath(QStringLiteral("chime.wav")), chime, SampleSounds::kChimeRate, &error)
        && SampleSounds::writeWav(out.filePath(QStringLiteral("step.wav")), SampleSounds::blip(),
                                  SampleSounds::kBlipRate, &error)
        && SampleSounds::writeMp3(out.filePath(QStringLiteral("chime.mp3")), chime, SampleSounds::kChimeRate, &error)
        && SafeFile::write(out.filePath(QStringLiteral("melody.mid")), SampleSounds::melodyMidi(), &error);
    if (!ok) {
        QTextStream(stderr) << "fd-gen-sounds: " << error.path << ": cannot write: " << error.reason << "\n";
        return 1;
    }
    QTextStream(stdout) << "wrote chime.wav, step.wav, chime.mp3, melody.mid into " << out.path() << "\n";
    return 0;
}
