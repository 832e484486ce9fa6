/*
 * Lists a settings snapshot as named, printable fields in file order. fields feeds the values one
 * after another to a Lister, which formats each and moves a running offset on by the field's size
 * in the file. The order of those calls is therefore the file layout itself, and
 * SettingsBuild::build relies on the same order to write the bytes. quoted and line turn values
 * and whole fields into dump text.
 */
#include "SettingsDump.h"

#include <algorithm>

#include "core/Cp932.h"
#include "settings/IniSnapshot.h"

namespace {

// Collects the fields and keeps the running file offset. Each call must stand for the next field
// of the file, since a skipped or swapped call moves the offsets of what follows. The file bytes
// are held by reference, so they must outlive the Lister.
class Lister {
public:
    explicit Lister(const QByteArray& file) : file_(file) {}

    std::vector<SettingsField> out;

    void i16(const QString& name, std::int16_t v, const QString& note)
    {
        add(name, QString::number(v), note, 2);
    }
    void i32(const QString& name, std::int32_t v, const QString& note)
    {
        add(name, QString::number(v), note, 4);
    }
    void colour(const QString& name, OleColor v, const QString& note)
    {
        // Eight digits, so that 255 shows as 0x000000FF, which is pure red because red is the
        // lowest byte. toUpper covers the digits only and leaves the x small.
        add(name, QStringLiteral("0x") + QString::number(v, 16).rightJustified(8, QLatin1Char('0')).toUpper(), note, 4);
    }
    void text(const QString& name, const QString& v, const QString& note)
    {
        // The size is the two-byte length prefix plus the encoded bytes, not the number of
        // characters: two full-width kana take 2 + 4 = 6.
        add(name, SettingsDump::quoted(v), note, 2 + Cp932::encode(v).size());
        // add leaves the flag false, so it is set on the entry just appended. SettingsBuild::build
        // goes by it to choose between quoted text and a number.
        out.back().text = true;
    }
    // The element count is not kept by the snapshot: show what the file holds there.
    void count(const QString& name, const QString& note)
    {
        QString value = QStringLiteral("(not in the file)");
        // This read is right only if every earlier size was right. With a file that is empty or
        // too short the placeholder stays, and the field still takes its two bytes, so later
        // offsets do not move.
        if (offset_ + 2 <= file_.size()) {
            const auto lo = static_cast<unsigned char>(file_[offset_]);
            const auto hi = static_cast<unsigned char>(file_[offset_ + 1]);
            // The low byte comes first: 06 00 gives 6. Going through int16_t makes FF FF show as
            // -1, like the other two-byte fields.
            value = QString::number(std::int16_t(std::uint16_t(lo | (hi << 8))));
        }
        add(name, value, note, 2);
    }

private:
    void add(const QString& name, const QString& value, const QString& note, qsizetype size)
    {
        // The offset is stored before it is moved on, so it marks the field's first byte.
        out.push_back({name, value, note, offset_, size});
        offset_ += size;
    }

    const QByteArray& file_;
    qsizetype offset_ = 0;
};

// Builds the name of a control array element: "Text2" and 0 give Text2(0).
QString idx(const char* control, int i)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(control)).arg(i);
}

// Puts the options form's prefix on a control name. The two overloads below end here, so the
// prefix is written in one place.
QString opt(const QString& control)
{
    return QStringLiteral("frmOption.") + control;
}

QString opt(const char* control, int i)
{
    return opt(idx(control, i));
}

QString opt(const char* control)
{
    return opt(QLatin1String(control));
}

// Columns a text takes in a terminal: full-width characters take two.
int displayWidth(const QString& text)
{
    // Works on UTF-16 units. Half-width katakana start at 0xFF61, just past the 0xFF60 limit, and
    // count one column. A surrogate pair counts one for each half, two in all.
    int w = 0;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
                       || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
                       || (c >= 0xFFE0 && c <= 0xFFE6);
        w += wide ? 2 : 1;
    }
    return w;
}

} // namespace

namespace SettingsDump {

QString quoted(const QString& text)
{
    QString s = QStringLiteral("\"");
    // A text with a quote and a line feed, a"b and then the feed, becomes "a""b{U+000A}". The
    // result stays on one line, which the line-by-line reading in SettingsBuild::build needs.
    for (QChar c : text) {
        if (c == u'"')
            s += QStringLiteral("\"\"");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            s += QStringLiteral("{U+%1}").arg(QString::number(c.unicode(), 16).rightJustified(4, QLatin1Char('0')).toUpper());
        else
            s += c;
    }
    return s + QLatin1Char('"');
}

QString line(const SettingsField& f)
{
    QString head = f.name + QStringLiteral(" = ") + f.value;
    // Without a note the line ends at the value, with no trailing blanks.
    if (f.note.isEmpty())
        return head;
    constexpr int kNoteColumn = 40;
    // A head 30 columns wide gets 10 blanks, so the '#' follows 40 columns; one of 45 columns gets
    // the minimum of two and its note starts further right.
    const int width = displayWidth(head);
    // Two blanks at least, so the note never runs into a value.
    head += QString(std::max(2, kNoteColumn - width), u' ');
    return head + QStringLiteral("# ") + f.note;
}

std::vector<SettingsField> fields(const IniSnapshot& s, const QByteArray& file)
{
    // From here to the end the order of calls is the byte order of the file. A setting must be
    // added at its place in the file and with its width there, i16 for two bytes, i32 or colour
    // for four; otherwise the offsets after it are wrong and built files no longer match.
    Lister l(file);
    const auto& f = s.options.folders;
    l.text(opt("Text2", 0), f.Text2[0], QStringLiteral("fare data folder (*.hy3)"));
    l.text(opt("Text2", 1), f.Text2[1], QStringLiteral("announcement data folder (*tp.csv)"));

    const auto& p = s.options.panel;
    l.i16(opt("Check1"), p.Check1, QStringLiteral("ticket-number row shown"));
    static const char* const kBacklight[3] = {"OFF", "ON1", "ON2"};
    for (int i = 0; i < 3; ++i)
        l.colour(opt("Command5", i), p.Command5[std::size_t(i)],
                 QStringLiteral("ticket-number colour, backlight %1").arg(QLatin1String(kBacklight[i])));
    l.i16(opt("Combo2"), p.Combo2, QStringLiteral("ticket-number display style (0-11)"));
    l.i16(opt("Check2"), p.Check2, QStringLiteral("a 0 before one-digit ticket numbers"));
    struct OptionRow {
        int index;
        const char* note;
    };
    // The rows stand in file order, which is not the order of the indexes. Sorting them by index
    // would give the values to the wrong buttons when a file is built.
    static constexpr OptionRow kOption3[8] = {
        {0, "panel pictures: built-in, chosen automatically"},
        {1, "panel pictures: set one by one"},
        {7, "backlight OFF picture: built-in"},
        {6, "backlight OFF picture: user panel"},
        {3, "backlight ON1 picture: built-in"},
        {2, "backlight ON1 picture: user panel"},
        {4, "backlight ON2 picture: built-in"},
        {5, "backlight ON2 picture: user panel"},
    };
    for (const OptionRow& r : kOption3)
        l.i16(opt("Option3", r.index), p.Option3[std::size_t(r.index)], QLatin1String(r.note));
    for (int i = 0; i < 3; ++i)
        l.text(opt("txtSelectPanel", i), p.txtSelectPanel[std::size_t(i)],
               QStringLiteral("user panel picture, backlight %1").arg(QLatin1String(kBacklight[i])));

    const auto& d = s.options.digits;
    l.colour(opt("Command8", 0), d.Command8[0], QStringLiteral("digit background"));
    l.colour(opt("Command8", 1), d.Command8[1], QStringLiteral("unlit segments"));
    l.colour(opt("Command8", 2), d.Command8[2], QStringLiteral("lit segments"));
    // The indexes jump on purpose of the layout: Check3(4) comes between the first two digits'
    // fields, and Combo4(4) comes before Combo4(3).
    l.i16(opt("Check3", 0), d.Check3[0], QStringLiteral("info digit: the stop's place in the route"));
    l.i16(opt("Combo4", 0), d.Combo4[0], QStringLiteral("  its digit column (0 = column 1)"));
    l.i16(opt("Check3", 4), d.Check3[4], QStringLiteral("  count the place from 0"));
    l.i16(opt("Check3", 1), d.Check3[1], QStringLiteral("info digit: the ticket number"));
    l.i16(opt("Combo4", 1), d.Combo4[1], QStringLiteral("  its digit column"));
    l.i16(opt("Check3", 2), d.Check3[2], QStringLiteral("info digit: the route number"));
    l.i16(opt("Combo4", 2), d.Combo4[2], QStringLiteral("  its digit column"));
    l.i16(opt("Check3", 3), d.Check3[3], QStringLiteral("info digit: a fare data column's value"));
    l.i16(opt("Combo4", 4), d.Combo4[4], QStringLiteral("  that data column (0 = column 1)"));
    l.i16(opt("Combo4", 3), d.Combo4[3], QStringLiteral("  its digit column"));

    const auto& n = s.options.stopName;
    l.colour(opt("Command9", 0), n.Command9[0], QStringLiteral("stop-name background"));
    l.colour(opt("Command9", 1), n.Command9[1], QStringLiteral("stop-name dots"));
    l.i16(opt("Combo3"), n.Combo3, QStringLiteral("stop-name font (0-4, -1 none chosen)"));
    l.i16(opt("Check4"), n.Check4, QStringLiteral("bold glyphs"));

    const auto& snd = s.options.sound;
    // Sounds are stored beside the options that use them, so the indexes run 0, 1, 7, 8 to 10, 3,
    // 4 to 6. Index 2 has no field.
    l.text(opt("txtSelectSound", 0), snd.txtSelectSound[0], QStringLiteral("sound at route setting"));
    l.text(opt("txtSelectSound", 1), snd.txtSelectSound[1], QStringLiteral("sound at a keypad or list press"));
    l.i16(opt("Option2", 0), snd.Option2[0], QStringLiteral("stepping sound: always the one sound"));
    l.i16(opt("Option2", 1), snd.Option2[1], QStringLiteral("stepping sound: chosen by a data column"));
    l.i16(opt("Option6", 0), snd.Option6[0], QStringLiteral("stepping sound played synchronously"));
    l.i16(opt("Option6", 1), snd.Option6[1], QStringLiteral("stepping sound played asynchronously"));
    l.text(opt("txtSelectSound", 7), snd.txtSelectSound[7], QStringLiteral("the one stepping sound"));
    l.i16(opt("Combo1"), snd.Combo1, QStringLiteral("data column choosing the stepping sound (0 = column 1)"));
    // Column values 1 to 3 belong to elements 8 to 10, hence the 7 + v.
    for (int v = 1; v <= 3; ++v)
        l.text(opt("txtSelectSound", 7 + v), snd.txtSelectSound[std::size_t(7 + v)],
               QStringLiteral("stepping sound for column value %1").arg(v));
    l.i16(opt("Option2", 2), snd.Option2[2], QStringLiteral("pre-announcement sound: always the one sound"));
    l.i16(opt("Option2", 3), snd.Option2[3], QStringLiteral("pre-announcement sound: by the announcement's flag"));
    l.i16(opt("Option7", 0), snd.Option7[0], QStringLiteral("pre-announcement sound played synchronously"));
    l.i16(opt("Option7", 1), snd.Option7[1], QStringLiteral("pre-announcement sound played asynchronously"));
    l.text(opt("txtSelectSound", 3), snd.txtSelectSound[3], QStringLiteral("the one pre-announcement sound"));
    // Flags 1 to 3 belong to elements 4 to 6, so flag 2 is txtSelectSound(5).
    for (int v = 1; v <= 3; ++v)
        l.text(opt("txtSelectSound", 3 + v), snd.txtSelectSound[std::size_t(3 + v)],
               QStringLiteral("pre-announcement sound for flag %1").arg(v));

    const auto& pr = s.options.preview;
    l.i16(opt("chkUseSeiriPrev"), pr.chkUseSeiriPrev, QStringLiteral("ticket preview in use"));
    l.text(opt("txtSeiriPlgDir"), pr.txtSeiriPlgDir, QStringLiteral("ticket plug-in file (.4SP)"));
    l.i16(opt("Option4", 0), pr.Option4[0], QStringLiteral("ticket date: system date at each print"));
    l.i16(opt("Option4", 1), pr.Option4[1], QStringLiteral("ticket date: system date of the route setting"));
    l.i16(opt("Option4", 2), pr.Option4[2], QStringLiteral("ticket date: the fixed date"));
    l.text(opt("Label10"), pr.Label10, QStringLiteral("the fixed date"));

    const auto& c = s.console;
    // The console mixes widths: the mode and the check boxes take two bytes, the scroll values and
    // window positions four.
    l.i16(QStringLiteral("frmCtl.EntryMode"), c.EntryMode, QStringLiteral("route entry panel sent to the back (0 lists, 1 keypad)"));
    l.i32(QStringLiteral("frmCtl.HScroll1(0)"), c.ScrollSpeed, QStringLiteral("scroll speed"));
    l.i32(QStringLiteral("frmCtl.HScroll1(1)"), c.ScrollInterval, QStringLiteral("scroll interval (ms)"));
    l.i16(QStringLiteral("frmCtl.Check2"), c.LateNight, QStringLiteral("late-night fares"));
    l.i16(QStringLiteral("frmCtl.Check4"), c.PreviewOpen, QStringLiteral("ticket preview opened"));
    l.i32(QStringLiteral("frmCtl.Left"), c.Left, QStringLiteral("console window left (twips)"));
    l.i32(QStringLiteral("frmCtl.Top"), c.Top, QStringLiteral("console window top (twips)"));

    l.i32(QStringLiteral("Form1.Left"), s.panel.Left, QStringLiteral("panel window left (twips)"));
    l.i32(QStringLiteral("Form1.Top"), s.panel.Top, QStringLiteral("panel window top (twips)"));

    // Only the first colour carries the note, which speaks for the whole group.
    for (int i = 0; i < int(s.customColours.size()); ++i)
        l.colour(idx("CustomColours", i), s.customColours[std::size_t(i)],
                 i == 0 ? QStringLiteral("custom colours of the colour choosers") : QString());

    // Must stay right after the custom colours, because the value is taken from the file at the
    // offset reached here.
    l.count(QStringLiteral("Form1.Degit.Count"), QStringLiteral("count of the digit formats (written as 6, not read)"));

    // Names count from 1 and the array from 0, so Form1.Degit(3) shows digits[2]. Each column
    // takes three two-byte fields, 6 bytes.
    for (int i = 0; i < int(s.digits.size()); ++i) {
        const DigitColumnFormat& e = s.digits[std::size_t(i)];
        const QString base = QStringLiteral("Form1.Degit(%1).").arg(i + 1);
        l.i16(base + QStringLiteral("Shift"), e.Shift, QStringLiteral("fare digit %1: shift").arg(i + 1));
        l.i16(base + QStringLiteral("ZeroMode"), e.ZeroMode, QStringLiteral("fare digit %1: zero rule").arg(i + 1));
        l.i16(base + QStringLiteral("FillZero"), e.FillZero, QStringLiteral("fare digit %1: leading zeros").arg(i + 1));
    }
    // out is a member of l, so a plain return would copy the vector; the move hands its contents
    // over.
    return std::move(l.out);
}

} // namespace SettingsDump
