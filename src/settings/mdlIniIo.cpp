/*
 * Carries the settings between the file and the running program by way of one IniSnapshot. Loading
 * starts from the current values, reads the file over them, then hands the result to the controls,
 * the store and the host's callbacks. Saving gathers the same snapshot and writes it to the
 * settings path. Host controls and callbacks may be absent; each is tested before use.
 */
#include "settings/mdlIniIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "controls/digit/M_Degit.h"
#include "controls/stopname/ChimeiCtl_B.h"
#include "core/SafeFile.h"
#include "platform/MessageBox.h"
#include "settings/IniFile.h"
#include "settings/IniSnapshot.h"
#include "settings/SettingsStore.h"

namespace {

const QString kAppTitle = QStringLiteral("トルマリオVed4");
constexpr int kPathFileAccessError = 75;

} // namespace

mdlIniIo::mdlIniIo(SettingsStore& settings, IniHost host, QString path)
    : settings_(settings), host_(std::move(host)), path_(std::move(path))
{
}

// An empty folder gives a bare file name, and a separator is added only when none is there: "a/b"
// and "a/b/" with model "M" both give "a/b/M.in4".
QString mdlIniIo::settingsPath(const QString& folder, const QString& modelName)
{
    QString f = folder;
    if (!f.isEmpty() && !f.endsWith(u'/') && !f.endsWith(u'\\'))
        f += u'/';
    return f + modelName + QStringLiteral(".in4");
}

IniSnapshot mdlIniIo::current() const
{
    IniSnapshot s;
    for (std::size_t i = 0; i < 6; ++i) {
        // Shift, zero mode and zero filling are read from the digit controls themselves. An absent
        // control leaves the snapshot's initial entry.
        if (M_Degit* d = host_.Degit[i])
            s.digits[i] = {d->Shift(), d->ZeroMode(), d->FillZero()};
    }
    GetOptionInfo(settings_, s);
    s.customColours = settings_.CustomColours;
    if (host_.GetCtrlDataInfo)
        s.console = host_.GetCtrlDataInfo();
    if (host_.GetFormInfo)
        s.panel = host_.GetFormInfo();
    return s;
}

// Copies the file and leaves the original in place. Success and failure both return a sentence for
// the caller's message box, so the user learns whether a copy exists.
QString mdlIniIo::keepBadCopy() const
{
    const QString bad = path_ + QStringLiteral(".bad");
    const QString name = QFileInfo(bad).fileName();
    QFile original(path_);
    if (original.open(QIODevice::ReadOnly) && SafeFile::write(bad, original.readAll()))
        return QStringLiteral("読み込めなかった設定ファイルは %1 として残しました。").arg(name);
    return QStringLiteral("読み込めなかった設定ファイルの控え %1 を作れませんでした。").arg(name);
}

void mdlIniIo::LoadIni()
{
    // A missing file is the first run: every setting keeps its default, or the start file's.
    loadedStartFile_ = false;
    QString from = path_;
    if (path_.isEmpty() || !QFileInfo(path_).isFile()) {
        if (startFile_.isEmpty() || !QFileInfo(startFile_).isFile())
            return;
        from = startFile_;
    }
    QFile file(from);
    // Loaded over the start-up values, so a field the file does not hold keeps its default.
    IniSnapshot s = current();
    QString error;
    // Starting from IoError sends a file that cannot be opened down the same error path as one
    // that cannot be read.
    IniFile::Status status = IniFile::Status::IoError;
    if (file.open(QIODevice::ReadOnly)) {
        status = IniFile::read(file, s, &error);
    } else {
        error = file.errorString();
    }
    // Closed before keepBadCopy() opens the same path again.
    file.close();
    // Nothing has been applied yet, so returning here leaves controls and store at their start-up
    // values.
    if (status == IniFile::Status::IoError || status == IniFile::Status::BadText) {
        // The exit writes the settings in use; the file as found must outlive that.
        const QString kept = from == path_ ? keepBadCopy() : QString();
        messageBox(host_.messageParent, MessageIcon::None, kAppTitle,
                   QStringLiteral("エラー Code:%1\r\n内容:%2\r\nモジュール:mdlIniIo.LoadIni()\r\n%3")
                       .arg(IniFile::errorNumber(status))
                       .arg(error, kept));
        return;
    }

    loadedStartFile_ = from != path_;
    // The base is the folder of the file really read, which for a start file differs from that of
    // path_. This has to come before the options reach the store.
    paths_.resolve(s.options, QFileInfo(from).absolutePath());

    for (std::size_t i = 0; i < 6; ++i) {
        M_Degit* d = host_.Degit[i];
        if (!d)
            continue;
        d->setZeroMode(s.digits[i].ZeroMode);
        d->setShift(s.digits[i].Shift);
        d->setFillZero(s.digits[i].FillZero);
        d->setBackColor(s.options.digits.Command8[0]);
        d->setBaseForeColor(s.options.digits.Command8[1]);
        d->setDegitForeColor(s.options.digits.Command8[2]);
        // The six digits are blanked after a load; the time digits below take only the colours and
        // keep their value.
        d->setValue(QStringLiteral(" "));
    }
    for (M_Degit* t : host_.TimeDegit) {
        if (!t)
            continue;
        t->setBackColor(s.options.digits.Command8[0]);
        t->setBaseForeColor(s.options.digits.Command8[1]);
        t->setDegitForeColor(s.options.digits.Command8[2]);
    }
    if (host_.ChimeiCtl) {
        host_.ChimeiCtl->setBackColor(s.options.stopName.Command9[0]);
        host_.ChimeiCtl->setForeColor(s.options.stopName.Command9[1]);
    }
    // The store is filled before the callbacks run, because SetPlgin is given the plug-in folder
    // out of the store.
    SetOptionInfo(s, settings_);
    if (host_.reapplyBacklight)
        host_.reapplyBacklight();
    if (host_.SetPlgin)
        host_.SetPlgin(settings_.txtSeiriPlgDir);
    if (host_.SetCtrlDataInfo)
        host_.SetCtrlDataInfo(s.console);
    if (host_.SetFormInfo)
        host_.SetFormInfo(s.panel);
    if (host_.SetProp)
        host_.SetProp();
}

bool mdlIniIo::SaveIni()
{
    IniSnapshot s = current();
    const QString folder = QFileInfo(path_).absolutePath();
    // Works on the snapshot, so the store keeps the resolved paths while the program goes on
    // running.
    paths_.unresolve(s.options, folder);
    // A --settings file in a folder not made yet, or a configuration folder removed meanwhile.
    QDir().mkpath(folder);

    QString error;
    if (saveAtomically(path_, s, &error))
        return true;
    // Each failed save shows the same code; the cause is in the error text. The caller gets false
    // after the user has closed the message.
    messageBox(host_.messageParent, MessageIcon::None, kAppTitle,
               QStringLiteral("エラー Code:%1\r\n内容:%2").arg(kPathFileAccessError).arg(error));
    return false;
}
