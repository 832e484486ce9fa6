/*
 * Rewrites an INI file by merging new values into a copy of it. The old content goes into a draft
 * in a temporary folder, QSettings sets the keys there, and the finished bytes are handed to
 * SafeFile::write; until that last step the target is only read.
 */
#include "core/IniValuesFile.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace IniValuesFile {

namespace {

bool fail(SafeFile::Error* error, const QString& path, const QString& reason)
{
    if (error)
        *error = SafeFile::Error{path, reason, 0};
    return false;
}

} // namespace

bool save(const QString& path, const Values& values, SafeFile::Error* error)
{
    QTemporaryDir work;
    if (!work.isValid())
        return fail(error, path, QStringLiteral("cannot prepare the new file: ") + work.errorString());
    const QString draft = work.filePath(QStringLiteral("draft.ini"));
    QFile old(path);
    if (old.exists()) {
        if (!old.open(QIODevice::ReadOnly))
            return fail(error, path, old.errorString());
        const QByteArray bytes = old.readAll();
        QFile copy(draft);
        if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.flush())
            return fail(error, path, QStringLiteral("cannot prepare the new file: ") + copy.errorString());
    }
    {
        QSettings ini(draft, QSettings::IniFormat);
        for (const auto& [key, value] : values)
            ini.setValue(key, value);
        // Writes the keys to the draft now, so status can report a failed write before the draft
        // is read back.
        ini.sync();
        if (ini.status() != QSettings::NoError)
            return fail(error, path, QStringLiteral("cannot prepare the new file"));
    }
    QFile done(draft);
    if (!done.open(QIODevice::ReadOnly))
        return fail(error, path, QStringLiteral("cannot prepare the new file: ") + done.errorString());
    return SafeFile::write(path, done.readAll(), error);
}

QString viewFilePath(const QString& folder, const QString& modelName)
{
    // Folder conf and model m1 give conf/m1.view.ini; an empty folder gets no slash, which would
    // make the path start at the root.
    QString f = folder;
    if (!f.isEmpty() && !f.endsWith(u'/'))
        f += u'/';
    return f + modelName + QStringLiteral(".view.ini");
}

} // namespace IniValuesFile
