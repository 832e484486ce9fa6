// fd-snapshot: the fare display panel (and the console and the ticket preview)
// as PNG files, drawn by the simulator's own widgets without a display.
#include <QApplication>
#include <QBuffer>
#include <QImageWriter>

#include <cstdio>

#include "core/SafeFile.h"
#include "platform/Fonts.h"
#include "platform/ToolArguments.h"
#include "platform/ToolMessages.h"

#include "PanelSnapshot.h"
#include "SnapshotRequest.h"

namespace {

void err(const QString& text)
{
    ToolMessages::error("fd-snapshot", text);
}

// Encodes the whole PNG in memory first, so an encoding failure is reported before the target path
// is touched.
bool save(const QImage& image, const QString& path)
{
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    // The format is named here, so the file's extension has no say: "-o panel.jpg" still receives
    // PNG data.
    QImageWriter writer(&png, "png");
    if (!writer.write(image)) {
        err(QStringLiteral("%1: cannot write: %2").arg(path, writer.errorString()));
        return false;
    }
    SafeFile::Error error;
    if (SafeFile::write(path, png.data(), &error))
        return true;
    err(QStringLiteral("%1: cannot write: %2").arg(error.path, error.reason));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the QApplication below, which picks its platform plug-in when
    // constructed. A value set by the user is kept; an empty one counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (const auto code = ToolArguments::answerHelpOrVersion(QStringLiteral("fd-snapshot"), args, SnapshotRequest::helpText()))
        return *code;
    const SnapshotRequest::Parsed parsed = SnapshotRequest::parse(args);
    // Usage errors leave here, before any GUI start-up.
    if (!parsed.request)
        return ToolArguments::usageError(QStringLiteral("fd-snapshot"), parsed.error);
    const SnapshotRequest& request = *parsed.request;
    if (request.help) {
        std::fputs(SnapshotRequest::helpText(), stdout);
        return PanelSnapshot::kOk;
    }

    ToolMessages::showDiagnostics(request.verbose);
    // Must exist before take() creates widgets, and must outlive them.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("FD-630"));
    QApplication::setQuitOnLastWindowClosed(false);
    installFontSubstitutions();

    const PanelSnapshot::Result result = PanelSnapshot::take(request);
    if (result.exit != PanelSnapshot::kOk) {
        err(result.error);
        return result.exit;
    }
    // Notes do not change the exit status; the pictures are still saved.
    for (const QString& note : result.notes)
        err(QStringLiteral("note: ") + note);
    bool ok = true;
    if (!request.output.isEmpty())
        ok = save(result.panel, request.output);
    // save() stands left of && so that it runs even after an earlier failure. If the panel cannot
    // be written but the console can, the console file is still saved and ok stays false.
    if (!request.consoleOutput.isEmpty())
        ok = save(result.console, request.consoleOutput) && ok;
    if (!request.previewOutput.isEmpty())
        ok = save(result.preview, request.previewOutput) && ok;
    // A failed write shares status 2 with usage errors, leaving 1 for input the simulator cannot
    // use.
    return ok ? PanelSnapshot::kOk : PanelSnapshot::kUsage;
}
