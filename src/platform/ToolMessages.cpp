/*
 * Writes the tools' own errors and Qt's messages to standard error. error() prints directly, so
 * the handler chosen by showDiagnostics() doesn't affect it.
 */
#include "platform/ToolMessages.h"

#include <QtGlobal>
#include <cstdio>

namespace {

void printAll(QtMsgType, const QMessageLogContext&, const QString& text)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

void printFatal(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

} // namespace

void ToolMessages::error(const char* tool, QString text)
{
    // Newlines stay, so a text may span lines; tab, carriage return and escape become "?".
    for (QChar& c : text)
        if (c.unicode() < 0x20 && c != u'\n')
            c = u'?';
    const QByteArray bytes = QByteArray(tool) + ": " + text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
}

void ToolMessages::showDiagnostics(bool verbose)
{
    qInstallMessageHandler(verbose ? printAll : printFatal);
}
