/*
 * Makes relative names in the option records absolute after a load and puts their original text
 * back before a save, matching kept_ to the names purely by the order in which forEachName visits
 * them.
 */
#include "settings/SettingsPaths.h"

#include <QDir>

#include "settings/IniSnapshot.h"

namespace {

// Every folder and file name among the options, in a fixed order.
template <typename Records, typename F>
void forEachName(Records& r, F f)
{
    for (auto& s : r.folders.Text2)
        f(s);
    for (auto& s : r.panel.txtSelectPanel)
        f(s);
    for (auto& s : r.sound.txtSelectSound)
        f(s);
    f(r.preview.txtSeiriPlgDir);
}

// Outside Windows QDir does not count C:\x as absolute and would join it to the folder.
bool windowsName(const QString& name)
{
    return (name.size() >= 2 && name[1] == u':' && name[0].isLetter()) || name.startsWith(QLatin1String("\\\\"));
}

} // namespace

QString SettingsPaths::resolved(const QString& name, const QString& folder)
{
    if (name.isEmpty() || QDir::isAbsolutePath(name) || windowsName(name) || folder.isEmpty())
        return name;
    return QDir::cleanPath(QDir(folder).absoluteFilePath(name));
}

void SettingsPaths::resolve(OptionRecords& records, const QString& folder)
{
    folder_ = QDir::cleanPath(QDir(folder).absolutePath());
    kept_.clear();
    forEachName(records, [&](QString& name) {
        Kept k{name, resolved(name, folder_)};
        name = k.resolved;
        kept_.push_back(std::move(k));
    });
}

void SettingsPaths::unresolve(OptionRecords& records, const QString& folder) const
{
    if (kept_.empty() || QDir::cleanPath(QDir(folder).absolutePath()) != folder_)
        return;
    std::size_t i = 0;
    forEachName(records, [&](QString& name) {
        const Kept& k = kept_[i++];
        // An edited name no longer equals its resolved form and stays as typed; an untouched
        // /d/snd/a.wav goes back to snd/a.wav.
        if (name == k.resolved)
            name = k.read;
    });
}
