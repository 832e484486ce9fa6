#pragma once
// A relative folder or file name in a settings file is taken from the settings
// file's own folder, so that the file works wherever the program is started from
// and wherever the file is copied with the files it names. An absolute name stays
// as it is; an empty one keeps its meaning (the current folder, or no file).
//
// The file keeps the names as written: a name still as it was loaded is saved
// back as the text it was read as, when saved into the folder it was read from.
#include <QString>
#include <vector>

struct OptionRecords;

class SettingsPaths {
public:
    // Makes every relative name in `records` absolute against `folder`.
    void resolve(OptionRecords& records, const QString& folder);

    // Before saving into `folder`: each name that is still what resolve() made of
    // it gets back the text it was read as, if `folder` is the one it was read from.
    void unresolve(OptionRecords& records, const QString& folder) const;

    // `name` from `folder`; absolute, empty and Windows names (C:\…, \\server\…) as they are.
    static QString resolved(const QString& name, const QString& folder);

private:
    struct Kept {
        QString read;       // as the file held it
        QString resolved;   // as the program uses it
    };
    QString folder_;
    std::vector<Kept> kept_;   // one per name, in the order of forEachName
};
