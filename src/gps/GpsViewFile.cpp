/*
 * Keeps one yes-or-no value in a section of an INI-style text file. Both methods read the file
 * anew through linesOf(), so no contents are cached between calls. The setter changes or adds a
 * single line in that list and hands the whole text to SafeFile.
 */
#include "gps/GpsViewFile.h"

#include <QFile>
#include <QStringList>

#include "core/IniValuesFile.h"
#include "core/SafeFile.h"

namespace {

const QString kSection = QStringLiteral("[Gps]");
const QString kKey = QStringLiteral("StepByPosition");

QStringList linesOf(const QString& path)
{
    // A file that cannot be opened or exceeds 1 MiB gives no lines, and stepByPosition() then
    // finds no choice.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > (1 << 20))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    // The newline ending the last line leaves an empty piece after the split. It is dropped
    // because the setter adds a final newline again; otherwise the file would grow by one blank
    // line per write.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

bool isSection(const QString& line)
{
    const QString t = line.trimmed();
    return t.startsWith(u'[') && t.endsWith(u']');
}

} // namespace

GpsViewFile::GpsViewFile(const QString& folder, const QString& modelName)
    : path_(IniValuesFile::viewFilePath(folder, modelName))
{
}

std::optional<bool> GpsViewFile::stepByPosition() const
{
    bool inSection = false;
    for (const QString& line : linesOf(path_)) {
        if (isSection(line)) {
            inSection = line.trimmed().compare(kSection, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // The key must match exactly, unlike the section name, whose case is ignored. A value
        // other than the four accepted does not end the search, so a later line with the key can
        // still decide.
        if (inSection && eq > 0 && line.left(eq).trimmed() == kKey) {
            const QString v = line.mid(eq + 1).trimmed().toLower();
            if (v == u"true" || v == u"1")
                return true;
            if (v == u"false" || v == u"0")
                return false;
        }
    }
    return std::nullopt;
}

bool GpsViewFile::setStepByPosition(bool on, QString* error) const
{
    QStringList lines = linesOf(path_);
    const QString entry = kKey + (on ? QStringLiteral("=true") : QStringLiteral("=false"));
    qsizetype section = -1;
    qsizetype end = lines.size();
    bool done = false;
    for (qsizetype i = 0; i < lines.size() && !done; ++i) {
        if (isSection(lines[i])) {
            // The next header closes the section. With [Gps] at index 0 and another header at 3, a
            // missing entry is inserted at 3, just before that header.
            if (section >= 0) {
                end = i;
                break;
            }
            if (lines[i].trimmed().compare(kSection, Qt::CaseInsensitive) == 0)
                section = i;
            continue;
        }
        const qsizetype eq = lines[i].indexOf(u'=');
        if (section >= 0 && eq > 0 && lines[i].left(eq).trimmed() == kKey) {
            lines[i] = entry;
            done = true;
        }
    }
    if (!done) {
        if (section < 0) {
            // A blank line sets the new section off from what precedes it, unless one is already
            // there.
            if (!lines.isEmpty() && !lines.back().isEmpty())
                lines << QString();
            lines << kSection << entry;
        } else {
            lines.insert(end, entry);
        }
    }
    SafeFile::Error e;
    if (!SafeFile::write(path_, (lines.join(u'\n') + u'\n').toUtf8(), &e)) {
        if (error)
            *error = e.text();
        return false;
    }
    return true;
}
