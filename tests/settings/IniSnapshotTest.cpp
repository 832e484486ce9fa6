/*
 * Checks the copy in both directions between the live settings and the records of a settings file,
 * and what that copy does with bad values. GetOptionInfo() takes a snapshot from a store,
 * SetOptionInfo() pushes records into one, and IniFile turns a snapshot into bytes and back. Cases
 * with bad input end in one shared range check of the whole store, so damage outside the fields
 * they name is noticed too.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "settings/IniFile.h"
#include "settings/IniSnapshot.h"
#include "settings/SettingsStore.h"

namespace {

// The store as the model's start-up defaults leave it.
void applyStartupColours(SettingsStore& s)
{
    s.Command5 = {0xFFFFFF, 0xC0FFC0, 0x80C0FF};
}

// Only the listed indexes are counted, so one array can hold several independent groups: with
// members {2, 3} the state of 0 and 1 has no effect. A result of 1 means exactly one member is
// selected.
template <std::size_t N>
int selectedCount(const std::array<bool, N>& group, std::initializer_list<int> members)
{
    int n = 0;
    for (int i : members)
        n += group[std::size_t(i)] ? 1 : 0;
    return n;
}

void expectStoreInRange(const SettingsStore& s)
{
    // Option3 holds four separate pairs, each needing exactly one selected member. Writing
    // std::pair in the first element fixes the list's type, so the rest can be bare braces.
    for (auto pair : {std::pair{0, 1}, {7, 6}, {3, 2}, {4, 5}})
        EXPECT_EQ(selectedCount(s.Option3, {pair.first, pair.second}), 1);
    EXPECT_EQ(selectedCount(s.Option2, {0, 1}), 1);
    EXPECT_EQ(selectedCount(s.Option2, {2, 3}), 1);
    EXPECT_EQ(selectedCount(s.Option6, {0, 1}), 1);
    EXPECT_EQ(selectedCount(s.Option7, {0, 1}), 1);
    EXPECT_EQ(selectedCount(s.Option4, {0, 1, 2}), 1);
    for (auto v : {s.Check1, s.Check2, s.Check4, s.chkUseSeiriPrev, s.Check3[0], s.Check3[1], s.Check3[2],
                   s.Check3[3], s.Check3[4]})
        EXPECT_TRUE(v == 0 || v == 1) << v;
    EXPECT_TRUE(s.Combo2 >= 0 && s.Combo2 < 12);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(s.Combo4[std::size_t(i)] >= 0 && s.Combo4[std::size_t(i)] < 6);
    // The fifth entry picks from a longer list than the four before it: its last valid index is
    // 149, theirs is 5.
    EXPECT_TRUE(s.Combo4[4] >= 0 && s.Combo4[4] < 150);
    EXPECT_TRUE(s.Combo1 >= 0 && s.Combo1 < 150);
    EXPECT_TRUE(s.Combo3 >= -1 && s.Combo3 < 5);
}

} // namespace

TEST(IniSnapshot, StartupStoreGivesTheFirstRunRecords)
{
    SettingsStore store;
    applyStartupColours(store);
    IniSnapshot s;
    GetOptionInfo(store, s);
    EXPECT_TRUE(s.options == IniSnapshot{}.options);
    EXPECT_EQ(IniFile::encode(s).size(), IniFile::kEmptyTextsSize);
}

TEST(IniSnapshot, StoreSurvivesGetAndSet)
{
    SettingsStore a;
    a.Text2 = {QStringLiteral("/運賃"), QStringLiteral("/放送")};
    a.Check1 = 1;
    a.Command5 = {1, 2, 3};
    a.Combo2 = 7;
    a.Check2 = 1;
    // Selects the member of each pair that is not its default (the defaults are 0, 7, 3 and 4), so
    // the round trip cannot pass on defaults alone. Selecting 1 must also clear 0, which the check
    // of Option3[0] below relies on.
    a.setOption3(1);
    a.setOption3(6);
    a.setOption3(2);
    a.setOption3(5);
    a.txtSelectPanel = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    a.Command8 = {4, 5, 6};
    a.Check3 = {1, 0, 1, 0, 1};
    a.Combo4 = {5, 4, 3, 2, 149};
    a.Command9 = {7, 8};
    a.Combo3 = 2;
    a.Check4 = 1;
    for (int i = 0; i < 11; ++i)
        a.txtSelectSound[std::size_t(i)] = i == 2 ? QString() : QStringLiteral("s%1").arg(i);
    a.setOption2(1);
    a.setOption2(3);
    a.setOption6(0);
    a.setOption7(1);
    a.Combo1 = 99;
    a.chkUseSeiriPrev = 1;
    a.txtSeiriPlgDir = QStringLiteral("p.4SP");
    a.setOption4(1);
    a.Label10 = QStringLiteral("2024/12/31");
    for (int i = 0; i < 17; ++i)
        a.CustomColours[std::size_t(i)] = OleColor(i * 3 + 1);

    IniSnapshot snap;
    GetOptionInfo(a, snap);
    EXPECT_EQ(snap.options.panel.Option3[1], -1);   // a selected option is stored as -1
    EXPECT_EQ(snap.options.panel.Option3[0], 0);

    SettingsStore b;
    SetOptionInfo(snap, b);
    // Comparing two snapshots covers the whole of options at once. The custom colours lie outside
    // it, so they need their own line.
    IniSnapshot again;
    GetOptionInfo(b, again);
    EXPECT_TRUE(again.options == snap.options);
    EXPECT_EQ(again.customColours, a.CustomColours);
}

TEST(IniSnapshot, PushingTellsTheViewsOnce)
{
    SettingsStore store;
    int told = 0;
    QObject::connect(&store, &SettingsStore::changed, [&told] { ++told; });
    // The push writes many fields, but the signal must come once and not once per field.
    SetOptionInfo(IniSnapshot{}.options, store);
    EXPECT_EQ(told, 1);
}

TEST(IniSnapshot, OutOfRangeValuesAreBroughtIntoRange)
{
    struct Row {
        const char* name;
        void (*edit)(OptionRecords&);
        void (*check)(const SettingsStore&);
    };
    // Each row edits otherwise default records and states the values expected afterwards. The
    // lambdas capture nothing, which lets them convert to plain function pointers. An index
    // outside its list falls back to a default and is not clamped to the nearest end: a Combo4[4]
    // of 999 gives 0, not 149, and a Combo3 of 12 gives -1.
    const Row rows[] = {
        {"list index far past its list", [](OptionRecords& r) { r.digits.Combo4[4] = 999; },
         [](const SettingsStore& s) { EXPECT_EQ(s.Combo4[4], 0); }},
        {"digit column past six", [](OptionRecords& r) { r.digits.Combo4[1] = 6; },
         [](const SettingsStore& s) { EXPECT_EQ(s.Combo4[1], 0); }},
        {"last valid entries stay", [](OptionRecords& r) { r.digits.Combo4 = {5, 5, 5, 5, 149}; r.panel.Combo2 = 11; },
         [](const SettingsStore& s) { EXPECT_EQ(s.Combo4[3], 5); EXPECT_EQ(s.Combo4[4], 149); EXPECT_EQ(s.Combo2, 11); }},
        {"font option of 12 means none", [](OptionRecords& r) { r.stopName.Combo3 = 12; },
         [](const SettingsStore& s) { EXPECT_EQ(s.Combo3, -1); }},
        {"font option 4 stays", [](OptionRecords& r) { r.stopName.Combo3 = 4; },
         [](const SettingsStore& s) { EXPECT_EQ(s.Combo3, 4); }},
        {"negative numbering style", [](OptionRecords& r) { r.panel.Combo2 = -5; },
         [](const SettingsStore& s) { EXPECT_EQ(s.Combo2, 0); }},
        {"stepping column 150", [](OptionRecords& r) { r.sound.Combo1 = 150; },
         [](const SettingsStore& s) { EXPECT_EQ(s.Combo1, 0); }},
        {"check box of -1 is checked", [](OptionRecords& r) { r.panel.Check1 = -1; r.preview.chkUseSeiriPrev = 7; },
         [](const SettingsStore& s) { EXPECT_EQ(s.Check1, 1); EXPECT_EQ(s.chkUseSeiriPrev, 1); }},
        {"group with no member selected gets its default",
         [](OptionRecords& r) { r.panel.Option3 = {}; r.sound.Option6 = {}; r.preview.Option4 = {}; },
         [](const SettingsStore& s) {
             // The default is not always the lower index: 7 wins over 6, 3 over 2, and Option6
             // falls back to 1.
             EXPECT_TRUE(s.Option3[0]); EXPECT_TRUE(s.Option3[7]); EXPECT_TRUE(s.Option3[3]);
             EXPECT_TRUE(s.Option3[4]); EXPECT_TRUE(s.Option6[1]); EXPECT_TRUE(s.Option4[0]);
         }},
        {"group with both selected keeps the later one",
         [](OptionRecords& r) { r.panel.Option3[0] = r.panel.Option3[1] = -1; r.sound.Option2 = {-1, -1, -1, -1}; },
         [](const SettingsStore& s) { EXPECT_TRUE(s.Option3[1]); EXPECT_TRUE(s.Option2[1]); EXPECT_TRUE(s.Option2[3]); }},
        {"any non-zero value selects", [](OptionRecords& r) { r.preview.Option4 = {0, 1, 0}; r.sound.Option7 = {0, 5}; },
         [](const SettingsStore& s) { EXPECT_TRUE(s.Option4[1]); EXPECT_TRUE(s.Option7[1]); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OptionRecords r;
        row.edit(r);
        SettingsStore store;
        SetOptionInfo(r, store);
        row.check(store);
        expectStoreInRange(store);
    }
}

TEST(IniSnapshot, AnyReadFileLeavesTheStoreConsistent)
{
    // Files of every length made of one repeated byte pattern, read then pushed.
    for (const char* hex : {"ff", "0100", "0500", "807f"}) {
        const QByteArray unit = QByteArray::fromHex(hex);
        // Lengths run 0, 7, ... 294, which goes past the 274 bytes of a file with empty texts. A
        // two-byte unit can overshoot by one: 7 becomes 8.
        for (int len = 0; len <= 300; len += 7) {
            QByteArray bytes;
            while (bytes.size() < len)
                bytes += unit;
            IniSnapshot s;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            // The status is not looked at: whether the read succeeds, stops early or fails, what
            // it leaves in s must still give a store in range.
            IniFile::read(buffer, s);
            SettingsStore store;
            SetOptionInfo(s, store);
            expectStoreInRange(store);
        }
    }
}
