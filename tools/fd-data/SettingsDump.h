#pragma once
// Every field of a settings file (.in4) as a line of text, named after the
// control that holds the setting, in file order.
#include <QByteArray>
#include <QString>
#include <vector>

struct IniSnapshot;

struct SettingsField {
    QString name;         // "frmOption.Text2(0)", "frmCtl.HScroll1(0)", "Form1.Degit(3).ZeroMode"
    QString value;        // as stored: numbers in decimal, colours as 0x00BBGGRR, texts quoted
    QString note;         // what the setting is
    qsizetype offset = 0; // where the field starts in the file
    qsizetype size = 0;   // its bytes in the file
    bool text = false;    // a byte count and code page 932 bytes
};

namespace SettingsDump {

// The fields of snapshot in file order. Offsets follow from the texts' code
// page 932 lengths, so they match the file the snapshot was read from as long
// as its texts convert cleanly. file is the file's bytes: the count before the
// digit formats, which the snapshot does not keep, is shown from there.
std::vector<SettingsField> fields(const IniSnapshot& snapshot, const QByteArray& file);

// A text as the dump shows it: in double quotes, a quote doubled, control
// characters as {U+XXXX}.
QString quoted(const QString& text);

// One line: "name = value" with the note aligned after it.
QString line(const SettingsField& field);

} // namespace SettingsDump
