// Writes the bundled sample sounds into a folder (default samples/sounds).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include "sound/SampleSounds.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 2 || (args.size() == 2 && args[1].startsWith(u'-'))) {
        QTextStream(stderr) << "usage: fd-gen-sounds [output folder]\n";
        return 2;
    }
    const QDir out(args.size() == 2 ? args[1] : QStringLiteral("samples/sounds"));
    if (!QDir().mkpath(out.path())) {
        QTextStream(stderr) << "cannot create " << out.path() << "\n";
        return 1;
    }

    const auto chime = SampleSounds::chime();
    bool ok = SampleSounds::writeWav(out.filePath(QStringLiteral("chime.wav")), chime, SampleSounds::kChimeRate);
    ok = SampleSounds::writeWav(out.filePath(QStringLiteral("step.wav")), SampleSounds::blip(),
                                SampleSounds::kBlipRate) && ok;
    ok = SampleSounds::writeMp3(out.filePath(QStringLiteral("chime.mp3")), chime, SampleSounds::kChimeRate) && ok;
    QFile midi(out.filePath(QStringLiteral("melody.mid")));
    const QByteArray melody = SampleSounds::melodyMidi();
    ok = midi.open(QIODevice::WriteOnly) && midi.write(melody) == melody.size() && ok;
    midi.close();

    if (!ok) {
        QTextStream(stderr) << "could not write every sound into " << out.path() << "\n";
        return 1;
    }
    QTextStream(stdout) << "wrote chime.wav, step.wav, chime.mp3, melody.mid into " << out.path() << "\n";
    return 0;
}
