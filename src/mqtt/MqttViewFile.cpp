/*
 * Merges the broker options of the command line with those of the view file into one decision:
 * lead, follow or neither. The command line's values are copied first, and the file's address is
 * looked at only when they name none. The CA file and the announcements are then settled for the
 * address chosen. Problems are collected on the way, and a single one empties the whole choice at
 * the end.
 */
#include "mqtt/MqttViewFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <sys/stat.h>

#include "core/IniValuesFile.h"

namespace {

const QString kSection = QStringLiteral("Mqtt/");

// A value as written; QSettings reads an unquoted comma as a list, a URL keeps it.
QString valueOf(const QSettings& file, const QString& key)
{
    const QVariant v = file.value(kSection + key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(u',').trimmed();
    return v.toString().trimmed();
}

} // namespace

MqttViewFile::MqttViewFile(const QString& folder, const QString& modelName)
    : path_(IniValuesFile::viewFilePath(folder, modelName))
{
}

MqttViewFile::Choice MqttViewFile::resolve(const Given& given) const
{
    Choice c;
    c.lead = given.lead;
    c.follow = given.follow;
    c.announce = given.announce;
    QString url, follow, caFile, announce;
    // Without a file the four texts stay empty, and the steps below work on the command line's
    // values alone.
    if (QFileInfo::exists(path_)) {
        const QSettings file(path_, QSettings::IniFormat);
        url = valueOf(file, QStringLiteral("Url"));
        follow = valueOf(file, QStringLiteral("Follow"));
        caFile = valueOf(file, QStringLiteral("CaFile"));
        announce = valueOf(file, QStringLiteral("Announce")).toLower();
    }

    QStringList problems;
    const auto problem = [&](const QString& what) { problems << path_ + QStringLiteral(": [Mqtt] ") + what; };
    const bool fromCommandLine = given.lead || given.follow;
    // Set for a follower from either source; it decides below which address gets the CA file and
    // whether Announce is read at all.
    bool following = bool(given.follow);
    if (!fromCommandLine) {
        if (!url.isEmpty() && !follow.isEmpty()) {
            problem(QStringLiteral("Url and Follow do not go together (a follower takes no commands)"));
        } else if (!follow.isEmpty() && given.gps) {
            // The command line's --gps wins: the simulator leads its own stops.
            problem(QStringLiteral("Follow is not used with --gps (a follower shows its leader's stops)"));
        } else if (!url.isEmpty() || !follow.isEmpty()) {
            following = !follow.isEmpty();
            const MqttUrl::Parsed parsed = MqttUrl::parse(following ? follow : url);
            if (!parsed.url) {
                problem((following ? QStringLiteral("Follow: ") : QStringLiteral("Url: ")) + parsed.error);
            } else if (struct stat st {}; parsed.url->hasPassword && ::stat(QFile::encodeName(path_).constData(), &st) == 0
                                         && (st.st_mode & (S_IRGRP | S_IROTH))) {
                // Any read bit for group or others is enough: mode 0644 is refused, 0600 passes.
                // An address without a password is taken whatever the mode.
                problems << QStringLiteral("%1: holds the broker's password but others may read it (mode %2); "
                                           "make it private (chmod 600 %1)")
                                .arg(path_)
                                .arg(st.st_mode & 0777, 4, 8, QLatin1Char('0'));
            } else {
                (following ? c.follow : c.lead) = parsed.url;
            }
        }
    }
    // A reference, so the CA file set below lands in the choice itself. It is empty when no
    // address was given or the file's was refused.
    std::optional<MqttUrl>& chosen = following ? c.follow : c.lead;
    if (chosen && chosen->caFile.isEmpty() && !given.caFile.isEmpty())
        chosen->caFile = given.caFile;   // --mqtt-ca for the file's address
    // Comes after --mqtt-ca, which therefore wins. For a plain mqtt address CaFile is ignored and
    // not even checked.
    if (chosen && chosen->tls && chosen->caFile.isEmpty() && !caFile.isEmpty()) {
        // A relative path counts from the working directory, not from the view file's folder.
        if (QFileInfo(caFile).isFile())
            chosen->caFile = caFile;
        else
            problem(QStringLiteral("CaFile: no file '%1'").arg(caFile));
    }
    // Announce=false does not cancel --announce, since c.announce already holds the option's
    // value.
    if (following && !announce.isEmpty()) {
        if (announce == u"true" || announce == u"1" || announce == u"yes")
            c.announce = true;
        else if (announce != u"false" && announce != u"0" && announce != u"no")
            problem(QStringLiteral("Announce: '%1' is neither true nor false").arg(announce));
    }
    // Options that nothing here goes with (a bad address of the file's is said above instead).
    if (problems.isEmpty() && !c.lead && !c.follow) {
        if (!given.caFile.isEmpty())
            c.usageError = QStringLiteral("--mqtt-ca goes with --mqtt or --follow (or Url or Follow in %1)").arg(path_);
        else if (given.announce)
            c.usageError = QStringLiteral("--announce goes with --follow (or Follow in %1)").arg(path_);
    } else if (given.announce && c.lead) {
        c.usageError = QStringLiteral("--announce goes with --follow, not with the Url of %1").arg(path_);
    }
    if (!c.follow)
        c.announce = false;
    if (!problems.isEmpty()) {
        // This drops the command line's address and any usageError too. With two problems there
        // are two lines, and only the last one says that the run goes on.
        c = Choice{};
        c.problems = problems;
        c.problems.back() += QStringLiteral("; going on without the broker");
    }
    return c;
}
