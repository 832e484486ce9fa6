/*
 * Builds the whole file in memory, one line per item, passing each text through the same clean-up
 * that canWrite tests.
 */
#include "sound/TapeCsvWriter.h"

#include "core/Cp932.h"

namespace {

QString fieldText(QString text)
{
    text.replace(u'"', u'”');
    // The pair goes first, so that CR LF becomes one space instead of two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

} // namespace

QByteArray TapeCsvWriter::write(const std::vector<TapeItem>& items)
{
    QByteArray out;
    for (const TapeItem& item : items) {
        out += '"';
        out += Cp932::encode(fieldText(item.Text));
        out += "\",";
        out += QByteArray::number(item.StepFlag);
        out += ',';
        out += QByteArray::number(item.SoundFlag);
        out += "\r\n";
    }
    return out;
}

bool TapeCsvWriter::canWrite(const QString& text)
{
    return Cp932::canEncode(fieldText(text));
}
