#pragma once
// The arguments after one of fd-data's command words: one file, -o FILE where the
// command writes one, --help. A usage error is reported on standard error.
#include <QString>
#include <QStringList>

struct CommandArgs {
    bool ok = false;
    bool help = false;
    QString file;
    QString output;

    static CommandArgs parse(const QString& command, const QStringList& rest, bool withOutput);
};
