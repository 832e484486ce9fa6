/*
 * Encodes settings snapshots with IniFile, writes them to a temporary folder and checks what
 * fd-data dump-settings prints for them. The fixture writes the bytes and runs the tool, and parse
 * turns the printed lines back into names and values to look up. One test covers a full file; the
 * others cut it short, corrupt a text length, append bytes or pass wrong arguments. Exit status 0
 * stands for a complete dump, 1 for a damaged file, and 2 for a usage error or a file that cannot
 * be opened.
 */
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ToolRunner.h"
#include "settings/IniFile.h"
#include "settings/IniSnapshot.h"

namespace {

// "name = value   # note" lines, in order.
struct Dump {
    // Keeps the printed order and repeated names, while the two maps hold one entry per name.
    // Comparing the sizes therefore shows whether a name was printed twice.
    QStringList names;
    QMap<QString, QString> values;
    QMap<QString, QString> lines;
};

// Splits a line at its first " = " and drops the note from the value but not from the stored line.
// For example, "frmCtl.Left = 70000  # note" gives the name frmCtl.Left and the value 70000. Lines
// without " = " are passed over.
Dump parse(const QString& out)
{
    Dump d;
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(QStringLiteral(" = "));
        if (eq < 0)
            continue;
        const QString name = line.left(eq);
        QString value = line.mid(eq + 3);
        const qsizetype hash = value.indexOf(QStringLiteral("  # "));
        if (hash >= 0)
            value = value.left(hash);
        d.names << name;
        d.values[name] = value.trimmed();
        d.lines[name] = line;
    }
    return d;
}

class DumpSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(toolBuilt(QStringLiteral("fd-data"))) << "build the fd-data tool first";
    }

    // Opening with WriteOnly truncates, so a test may call this repeatedly under the default name.
    // The file is closed on return, so its bytes are on disk before the tool reads them. The check
    // is an EXPECT because a fatal assertion cannot be used in a function that returns a value.
    QString write(const QByteArray& bytes, const QString& name = QStringLiteral("FD-630.in4"))
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    ToolRun dump(const QString& path) { return runTool(QStringLiteral("fd-data"), {QStringLiteral("dump-settings"), path}); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(DumpSettingsTest, EveryFieldByItsControlNameInFileOrder)
{
    IniSnapshot s;
    s.options.folders.Text2[0] = QStringLiteral("/home/運転士/運賃");
    // Quotes and control characters need escaping in the dump: a quote is doubled, and the line
    // end must appear as {U+000D}{U+000A}, which keeps the field on one printed line.
    s.options.folders.Text2[1] = QStringLiteral("say \"hi\"\r\n");
    s.options.panel.Command5[2] = 0x00123456;
    // Entries 6 and 7 differ, as do the last two of Combo4. The file stores them in reverse of
    // index order, so a reader that took them in index order would show swapped values.
    s.options.panel.Option3 = {0, -1, 0, -1, 0, -1, -1, 0};
    s.options.digits.Combo4 = {1, 2, 3, 4, 149};
    s.options.sound.txtSelectSound[10] = QStringLiteral("third.wav");
    s.options.preview.Label10 = QStringLiteral("2024/04/01");
    s.console.ScrollSpeed = 2000;
    // 70000 does not fit in 16 bits, so a field read or written too narrowly would come back
    // changed. The -300 below checks the sign in the same way.
    s.console.Left = 70000;
    s.panel.Top = -300;
    s.customColours[16] = 0x00FF00FF;
    // The array counts from 0 but the dump counts digits from 1, so element 5 is printed as
    // Form1.Degit(6), with Shift 1, ZeroMode 3 and FillZero 2.
    s.digits[5] = {1, 3, 2};
    const ToolRun r = dump(write(IniFile::encode(s)));
    ASSERT_EQ(r.exit, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.isEmpty()) << qPrintable(r.err);
    const Dump d = parse(r.out);

    struct Row { const char* name; QString value; } rows[] = {
        {"frmOption.Text2(0)", QStringLiteral("\"/home/運転士/運賃\"")},
        {"frmOption.Text2(1)", QStringLiteral("\"say \"\"hi\"\"{U+000D}{U+000A}\"")},
        {"frmOption.Command5(2)", QStringLiteral("0x00123456")},
        {"frmOption.Option3(1)", QStringLiteral("-1")},
        {"frmOption.Option3(6)", QStringLiteral("-1")},
        {"frmOption.Option3(7)", QStringLiteral("0")},
        {"frmOption.Combo4(3)", QStringLiteral("4")},
        {"frmOption.Combo4(4)", QStringLiteral("149")},
        {"frmOption.txtSelectSound(10)", QStringLiteral("\"third.wav\"")},
        {"frmOption.txtSeiriPlgDir", QStringLiteral("\"\"")},
        {"frmOption.Label10", QStringLiteral("\"2024/04/01\"")},
        {"frmCtl.HScroll1(0)", QStringLiteral("2000")},
        {"frmCtl.Left", QStringLiteral("70000")},
        {"Form1.Top", QStringLiteral("-300")},
        {"CustomColours(16)", QStringLiteral("0x00FF00FF")},
        {"Form1.Degit.Count", QStringLiteral("6")},
        {"Form1.Degit(6).Shift", QStringLiteral("1")},
        {"Form1.Degit(6).ZeroMode", QStringLiteral("3")},
        {"Form1.Degit(6).FillZero", QStringLiteral("2")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(d.values.value(QString::fromLatin1(row.name)), row.value) << row.name;

    // File order, where it differs from the index order.
    auto before = [&d](const char* a, const char* b) {
        // indexOf gives -1 for a name that is absent, which would count as coming first. The names
        // passed as a below are also in the rows above, so their absence is reported there.
        return d.names.indexOf(QString::fromLatin1(a)) < d.names.indexOf(QString::fromLatin1(b));
    };
    EXPECT_TRUE(before("frmOption.Option3(7)", "frmOption.Option3(6)"));
    EXPECT_TRUE(before("frmOption.Combo4(4)", "frmOption.Combo4(3)"));
    EXPECT_TRUE(before("frmOption.txtSelectSound(10)", "frmOption.txtSelectSound(3)"));
    EXPECT_EQ(d.names.first(), QStringLiteral("frmOption.Text2(0)"));
    EXPECT_EQ(d.names.last(), QStringLiteral("Form1.Degit(6).FillZero"));
    EXPECT_FALSE(d.names.contains(QStringLiteral("frmOption.txtSelectSound(2)")));
    EXPECT_EQ(d.names.size(), d.values.size()) << "a name printed twice";
}

TEST_F(DumpSettingsTest, AShortFileMarksWhatItLacks)
{
    // With every text empty: Form1.Left starts at byte 160, the count at 236.
    const QByteArray full = IniFile::encode(IniSnapshot{});
    ASSERT_EQ(full.size(), IniFile::kEmptyTextsSize);
    // Three of the cuts fall inside a field: 3 leaves one byte of the length of Text2(1), 162
    // leaves two bytes of Form1.Left, and 237 leaves one byte of the count. A partly stored field
    // must count as missing, not be shown with half its value.
    struct Row { int cut; const char* firstMissing; const char* lastPresent; } rows[] = {
        {3, "frmOption.Text2(1)", "frmOption.Text2(0)"},
        {162, "Form1.Left", "frmCtl.Top"},
        {237, "Form1.Degit.Count", "CustomColours(16)"},
        {273, "Form1.Degit(6).FillZero", "Form1.Degit(6).ZeroMode"},
    };
    for (const Row& row : rows) {
        const ToolRun r = dump(write(full.left(row.cut)));
        EXPECT_EQ(r.exit, 1) << row.cut;
        EXPECT_TRUE(r.err.contains(QStringLiteral("ends early"))) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(row.firstMissing))) << qPrintable(r.err);
        const Dump d = parse(r.out);
        EXPECT_TRUE(d.lines.value(QString::fromLatin1(row.firstMissing)).contains(QStringLiteral("(not in the file)")))
            << row.cut;
        // All four cuts lose the end of the file, so the last field must be marked in each case.
        // This shows that the dump goes on listing names after the first missing one.
        EXPECT_TRUE(d.lines.value(QStringLiteral("Form1.Degit(6).FillZero")).contains(QStringLiteral("(not in the file)")));
        EXPECT_FALSE(d.lines.value(QString::fromLatin1(row.lastPresent)).contains(QStringLiteral("(not in the file)")))
            << row.cut;
    }
}

TEST_F(DumpSettingsTest, ATextRunningPastTheEndIsReported)
{
    QByteArray bytes = IniFile::encode(IniSnapshot{});
    bytes[2] = char(0xFF);   // Text2(1) claims 255 bytes
    // The length of Text2(1) takes bytes 2 and 3, which leaves 36 bytes of the 40 for a text that
    // claims 255. The dump must print an empty text for it, exit 1, and still show Text2(0) as
    // present.
    const ToolRun r = dump(write(bytes.left(40)));
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("frmOption.Text2(1)"))) << qPrintable(r.err);
    const Dump d = parse(r.out);
    EXPECT_EQ(d.values.value(QStringLiteral("frmOption.Text2(1)")), QStringLiteral("\"\""));
    EXPECT_FALSE(d.lines.value(QStringLiteral("frmOption.Text2(0)")).contains(QStringLiteral("(not in the file)")));
}

TEST_F(DumpSettingsTest, ExitStatusAndNotes)
{
    // Surplus bytes are not an error: the three added here only earn a note on standard output,
    // and the status stays 0.
    const QString good = write(IniFile::encode(IniSnapshot{}) + QByteArray("xyz"));
    struct Row { QStringList args; int exit; const char* inOut; const char* inErr; } rows[] = {
        {{QStringLiteral("dump-settings"), good}, 0, "3 bytes after the last field", ""},
        {{QStringLiteral("dump-settings"), dir.filePath(QStringLiteral("none.in4"))}, 2, "", "cannot open"},
        {{QStringLiteral("dump-settings")}, 2, "", "a file is needed"},
        {{QStringLiteral("dump-settings"), good, good}, 2, "", "only one file"},
        {{QStringLiteral("dump-settings"), QStringLiteral("--help")}, 0, "control", ""},
    };
    for (const Row& row : rows) {
        const ToolRun r = runTool(QStringLiteral("fd-data"), row.args);
        EXPECT_EQ(r.exit, row.exit) << qPrintable(row.args.join(u' '));
        EXPECT_TRUE(r.out.contains(QString::fromLatin1(row.inOut))) << qPrintable(r.out);
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(row.inErr))) << qPrintable(r.err);
    }
}
