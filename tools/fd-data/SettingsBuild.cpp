/*
 * Turns the text of a settings dump back into bytes. build takes the names, number widths and file
 * order from SettingsDump::fields run on an empty snapshot, then encodes each input line into the
 * slot of its field. The slots are joined only after all lines are read, so input order does not
 * matter, and a field given twice or left out is noticed. command adds argument parsing and file
 * access, and writes the output only when build succeeds.
 */
#include "SettingsBuild.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include <cstdio>
#include <limits>
#include <optional>

#include "CommandArgs.h"
#include "SettingsDump.h"
#include "core/Cp932.h"
#include "core/SafeFile.h"
#include "settings/IniSnapshot.h"

namespace {

// The text inside a dumped value's quotes: "" is one quote, {U+XXXX} a control character.
std::optional<QString> unquote(const QString& value, qsizetype& end)
{
    // The caller must have checked the opening quote, because reading starts at index 1. end is
    // set just past the closing quote: "a""b" # x gives the text a"b and end 6. When no closing
    // quote is found, end keeps its old value.
    QString text;
    qsizetype i = 1;
    while (i < value.size()) {
        const QChar c = value[i];
        if (c == u'"') {
            if (i + 1 < value.size() && value[i + 1] == u'"') {
                text += u'"';
                i += 2;
                continue;
            }
            end = i + 1;
            return text;
        }
        // The escape is eight characters long, i to i + 7, so the length is tested before value[i
        // + 7] is read. Something like {U+12} misses the form and stays in the text as written.
        if (c == u'{' && value.mid(i, 3) == u"{U+" && i + 7 < value.size() && value[i + 7] == u'}') {
            bool ok = false;
            const uint code = value.mid(i + 3, 4).toUInt(&ok, 16);
            if (ok) {
                text += QChar(char16_t(code));
                i += 8;
                continue;
            }
        }
        text += c;
        ++i;
    }
    return std::nullopt;
}

// Low byte first. A negative number arrives in two's complement, so -2 in two bytes becomes FE FF.
void putLe(QByteArray& out, std::uint32_t v, int bytes)
{
    for (int b = 0; b < bytes; ++b)
        out += char((v >> (8 * b)) & 0xFF);
}

} // namespace

bool SettingsBuild::build(const QByteArray& utf8, QByteArray& out, QString* error)
{
    const auto fail = [&](int line, const QString& text) {
        if (error)
            *error = line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(text) : text;
        return false;
    };
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(utf8);
    if (decoder.hasError())
        return fail(0, QStringLiteral("not UTF-8 text"));

    // The layout: names, sizes and kinds in file order.
    const std::vector<SettingsField> layout = SettingsDump::fields(IniSnapshot{}, QByteArray());
    // The stored index is good for both layout and encoded. Field names must be distinct, or a
    // later one would hide an earlier one here.
    QHash<QString, std::size_t> byName;
    for (std::size_t i = 0; i < layout.size(); ++i)
        byName.insert(layout[i].name, i);

    // An unset slot means "not given yet". An empty text still fills its slot, with the two bytes
    // 00 00.
    std::vector<std::optional<QByteArray>> encoded(layout.size());
    const QStringList lines = text.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        const int number = int(n + 1);
        // Only the first '=' divides the line, so a quoted text may hold more of them.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            return fail(number, QStringLiteral("not 'name = value'"));
        const QString name = line.left(eq).trimmed();
        const auto it = byName.constFind(name);
        if (it == byName.constEnd())
            return fail(number, QStringLiteral("no settings field is called '%1'").arg(name));
        const SettingsField& field = layout[*it];
        if (encoded[*it])
            return fail(number, QStringLiteral("'%1' is given twice").arg(name));
        const QString value = line.mid(eq + 1).trimmed();

        QByteArray bytes;
        qsizetype end = 0;
        if (field.text) {
            if (!value.startsWith(u'"'))
                return fail(number, QStringLiteral("'%1' is a text: write it in double quotes").arg(name));
            const std::optional<QString> t = unquote(value, end);
            if (!t)
                return fail(number, QStringLiteral("the closing quote is missing"));
            // The bytes are decoded again and compared, so a character that would come back as
            // another one is refused instead of being changed silently.
            const QByteArray cp932 = Cp932::encode(*t);
            if (!Cp932::canEncode(*t) || Cp932::decode(cp932) != *t)
                return fail(number, QStringLiteral("the text has characters Shift_JIS cannot hold"));
            if (cp932.size() > std::numeric_limits<std::uint16_t>::max())
                return fail(number, QStringLiteral("the text is longer than 65535 bytes"));
            // The prefix counts bytes, not characters: あ is stored as 02 00 82 A0.
            putLe(bytes, std::uint32_t(cp932.size()), 2);
            bytes += cp932;
        } else {
            // A number ends at the first blank, so a note needs a blank before its '#'; "5# note"
            // is taken whole as the token and refused.
            end = value.indexOf(u' ');
            if (end < 0)
                end = value.size();
            const QString token = value.left(end);
            bool ok = false;
            qint64 v = 0;
            if (token.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
                v = qint64(token.mid(2).toUInt(&ok, 16));
            else
                v = token.toLongLong(&ok);
            const int size = int(field.size);
            // Four-byte fields hold signed numbers as well as colours, so they accept -2147483648
            // to 4294967295. Two-byte fields are signed only: 0xFFFF is 65535 and is refused,
            // while -1 gives the bytes FF FF.
            const qint64 lo = size == 2 ? std::numeric_limits<std::int16_t>::min() : std::numeric_limits<std::int32_t>::min();
            const qint64 hi = size == 2 ? std::numeric_limits<std::int16_t>::max() : std::numeric_limits<std::uint32_t>::max();
            if (!ok || v < lo || v > hi)
                return fail(number, QStringLiteral("'%1' needs a whole number that fits %2 bytes, not '%3'")
                                        .arg(name).arg(size).arg(token));
            putLe(bytes, std::uint32_t(v), size);
        }
        const QString rest = value.mid(end).trimmed();
        if (!rest.isEmpty() && !rest.startsWith(u'#'))
            return fail(number, QStringLiteral("unexpected '%1' after the value").arg(rest));
        encoded[*it] = bytes;
    }
    // Joining in layout order gives the file its order. out is complete only when true is
    // returned; a missing field stops the loop midway.
    out.clear();
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (!encoded[i])
            return fail(0, QStringLiteral("the field '%1' is missing").arg(layout[i].name));
        out += *encoded[i];
    }
    return true;
}

namespace {

const char* const kHelp =
    "Usage: fd-data build-settings FILE.txt -o FILE.in4\n"
    "\n"
    "Writes a settings file from the text 'fd-data dump-settings' prints: one line\n"
    "'control = value' per field, notes after '#' ignored, in any order. Every field\n"
    "must be given once. Texts are in double quotes (a quote doubled, control\n"
    "characters {U+XXXX}), colours 0x00BBGGRR, other values whole numbers.\n"
    "'fd-data dump-settings' of the result prints the same fields again.\n"
    "\n"
    "A wrong line is named on standard error and nothing is written (exit 1).\n";

} // namespace

int SettingsBuild::command(const QStringList& args)
{
    const CommandArgs a = CommandArgs::parse(QStringLiteral("build-settings"), args, true);
    if (!a.ok)
        return 2;
    if (a.help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    QFile in(a.file);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(QStringLiteral("%1: cannot open: %2").arg(a.file, in.errorString())));
        return 2;
    }
    QByteArray bytes;
    QString error;
    // Exit status 1 is kept for faults in the text; usage, open and write failures give 2.
    if (!build(in.readAll(), bytes, &error)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(QStringLiteral("%1: %2; %3 not written").arg(a.file, error, a.output)));
        return 1;
    }
    if (SafeFile::Error failure; !SafeFile::write(a.output, bytes, &failure)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(QStringLiteral("%1: cannot write: %2").arg(failure.path, failure.reason)));
        return 2;
    }
    return 0;
}
