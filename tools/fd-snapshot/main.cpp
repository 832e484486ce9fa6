// fd-snapshot: the fare display panel (and the console and the ticket preview)
// as PNG files, drawn by the simulator's own widgets without a display.
#include <QApplication>
#include <QImageWriter>

#include <cstdio>

#include "platform/Fonts.h"

#include "PanelSnapshot.h"
#include "SnapshotRequest.h"

namespace {

// Texts from files (a folder name in a settings file) may hold control characters.
void err(QString text)
{
    for (QChar& c : text)
        if (c.unicode() < 0x20 && c != u'\n')
            c = u'?';
    const QByteArray bytes = QByteArrayLiteral("fd-snapshot: ") + text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
}

bool verboseMessages = false;

// Qt's and the simulator's diagnostics (font choices, platform notes) only with --verbose.
void filterMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (verboseMessages || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

bool save(const QImage& image, const QString& path)
{
    QImageWriter writer(path, "png");
    if (writer.write(image))
        return true;
    err(QStringLiteral("%1: cannot write: %2").arg(path, writer.errorString()));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const SnapshotRequest::Parsed parsed = SnapshotRequest::parse(args);
    if (!parsed.request) {
        err(parsed.error);
        std::fputs("Run 'fd-snapshot --help' for usage.\n", stderr);
        return PanelSnapshot::kUsage;
    }
    const SnapshotRequest& request = *parsed.request;
    if (request.help) {
        std::fputs(SnapshotRequest::helpText(), stdout);
        return PanelSnapshot::kOk;
    }

    verboseMessages = request.verbose;
    qInstallMessageHandler(filterMessages);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("FD-630"));
    QApplication::setQuitOnLastWindowClosed(false);
    installFontSubstitutions();

    const PanelSnapshot::Result result = PanelSnapshot::take(request);
    if (result.exit != PanelSnapshot::kOk) {
        err(result.error);
        return result.exit;
    }
    for (const QString& note : result.notes)
        err(QStringLiteral("note: ") + note);
    bool ok = true;
    if (!request.output.isEmpty())
        ok = save(result.panel, request.output);
    if (!request.consoleOutput.isEmpty())
        ok = save(result.console, request.consoleOutput) && ok;
    if (!request.previewOutput.isEmpty())
        ok = save(result.preview, request.previewOutput) && ok;
    return ok ? PanelSnapshot::kOk : PanelSnapshot::kUsage;
}
