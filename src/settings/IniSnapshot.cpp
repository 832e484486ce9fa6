/*
 * Copies the option settings between the live store and the file's records. Reading from the store
 * is a plain copy, except that selected option buttons become -1 and the others 0. Writing to the
 * store also repairs: check boxes, list indices and option groups are brought into range one by
 * one, and the store's views are notified at the end. The snapshot overloads add the custom
 * colours and leave the console, panel and digit records alone.
 */
#include "settings/IniSnapshot.h"

#include "settings/SettingsStore.h"

namespace {

using i16 = std::int16_t;

// Selected is stored as -1, not 1. The way back accepts any nonzero value, so a 1 found in a file
// comes out as -1 after passing through the store.
i16 optionValue(bool selected) { return selected ? i16(-1) : i16(0); }

// A check box holds 0 or 1.
i16 checkValue(i16 v) { return v != 0 ? i16(1) : i16(0); }

// A list index outside 0..count-1 falls back to the list's default.
i16 listIndex(i16 v, int count, i16 fallback) { return (v >= 0 && v < count) ? v : fallback; }

// Selects the members read as selected in push order, so the last one wins like
// clicking them one after another; a group left with none gets its default.
template <class Setter>
void pushGroup(std::initializer_list<int> order, const i16* values, int fallback, Setter select)
{
    // The numbers in order are both the indices into values and the arguments to select. With
    // order {7, 6} and both marked, 7 is selected and then 6, so 6 remains; with neither marked,
    // fallback is selected.
    bool any = false;
    for (int i : order)
        if (values[i] != 0) {
            select(i);
            any = true;
        }
    if (!any)
        select(fallback);
}

} // namespace

OptionRecords GetOptionInfo(const SettingsStore& s)
{
    OptionRecords r;
    r.folders.Text2 = s.Text2;

    auto& p = r.panel;
    p.Check1 = s.Check1;
    p.Command5 = s.Command5;
    p.Combo2 = s.Combo2;
    p.Check2 = s.Check2;
    for (std::size_t i = 0; i < 8; ++i)
        p.Option3[i] = optionValue(s.Option3[i]);
    p.txtSelectPanel = s.txtSelectPanel;

    auto& d = r.digits;
    d.Command8 = s.Command8;
    d.Check3 = s.Check3;
    d.Combo4 = s.Combo4;

    auto& n = r.stopName;
    n.Command9 = s.Command9;
    n.Combo3 = s.Combo3;
    n.Check4 = s.Check4;

    auto& snd = r.sound;
    snd.txtSelectSound = s.txtSelectSound;
    for (std::size_t i = 0; i < 4; ++i)
        snd.Option2[i] = optionValue(s.Option2[i]);
    for (std::size_t i = 0; i < 2; ++i) {
        snd.Option6[i] = optionValue(s.Option6[i]);
        snd.Option7[i] = optionValue(s.Option7[i]);
    }
    snd.Combo1 = s.Combo1;

    auto& pr = r.preview;
    pr.chkUseSeiriPrev = s.chkUseSeiriPrev;
    pr.txtSeiriPlgDir = s.txtSeiriPlgDir;
    for (std::size_t i = 0; i < 3; ++i)
        pr.Option4[i] = optionValue(s.Option4[i]);
    pr.Label10 = s.Label10;
    return r;
}

void GetOptionInfo(const SettingsStore& store, IniSnapshot& snapshot)
{
    // Only these two members are assigned, so a caller has to fill the console, panel and digits
    // records itself before saving.
    snapshot.options = GetOptionInfo(store);
    snapshot.customColours = store.CustomColours;
}

void SetOptionInfo(const OptionRecords& r, SettingsStore& s)
{
    s.Text2 = r.folders.Text2;

    const auto& p = r.panel;
    s.Check1 = checkValue(p.Check1);
    s.Command5 = p.Command5;
    // Valid indices are 0 to 11: 11 is kept, while 12 or -1 becomes 0.
    s.Combo2 = listIndex(p.Combo2, 12, 0);
    s.Check2 = checkValue(p.Check2);
    const auto option3 = [&s](int i) { s.setOption3(i); };
    // Option3 holds four independent pairs in one array. Each needs its own call, because a single
    // group over all eight would supply a default only when none of the eight was selected.
    pushGroup({0, 1}, p.Option3.data(), 0, option3);
    pushGroup({7, 6}, p.Option3.data(), 7, option3);
    pushGroup({3, 2}, p.Option3.data(), 3, option3);
    pushGroup({4, 5}, p.Option3.data(), 4, option3);
    s.txtSelectPanel = p.txtSelectPanel;

    const auto& d = r.digits;
    s.Command8 = d.Command8;
    for (std::size_t i = 0; i < 5; ++i)
        s.Check3[i] = checkValue(d.Check3[i]);
    for (std::size_t i = 0; i < 4; ++i)
        s.Combo4[i] = listIndex(d.Combo4[i], 6, 0);
    // The fifth list has 150 entries where the other four have 6, so it cannot share their loop:
    // an index of 20 is valid here but would be reset to 0 there.
    s.Combo4[4] = listIndex(d.Combo4[4], 150, 0);

    const auto& n = r.stopName;
    s.Command9 = n.Command9;
    // The fallback is -1, the record's own default, so an index outside 0 to 4 leaves the list
    // without a selection.
    s.Combo3 = listIndex(n.Combo3, 5, -1);
    s.Check4 = checkValue(n.Check4);

    const auto& snd = r.sound;
    s.txtSelectSound[0] = snd.txtSelectSound[0];
    s.txtSelectSound[1] = snd.txtSelectSound[1];
    // The default here is the second button, 1, unlike the other sound groups, which fall back to
    // the first of their pair. It matches the default in SoundSettings.
    pushGroup({0, 1}, snd.Option6.data(), 1, [&s](int i) { s.setOption6(i); });
    const auto option2 = [&s](int i) { s.setOption2(i); };
    pushGroup({0, 1}, snd.Option2.data(), 0, option2);
    s.txtSelectSound[7] = snd.txtSelectSound[7];
    s.Combo1 = listIndex(snd.Combo1, 150, 0);
    // The texts are copied by index, not as a whole array, so element 2 of the store keeps its
    // value.
    for (std::size_t i = 8; i <= 10; ++i)
        s.txtSelectSound[i] = snd.txtSelectSound[i];
    pushGroup({0, 1}, snd.Option7.data(), 0, [&s](int i) { s.setOption7(i); });
    pushGroup({2, 3}, snd.Option2.data(), 2, option2);
    for (std::size_t i = 3; i <= 6; ++i)
        s.txtSelectSound[i] = snd.txtSelectSound[i];

    const auto& pr = r.preview;
    s.chkUseSeiriPrev = checkValue(pr.chkUseSeiriPrev);
    s.txtSeiriPlgDir = pr.txtSeiriPlgDir;
    pushGroup({0, 1, 2}, pr.Option4.data(), 0, [&s](int i) { s.setOption4(i); });
    s.Label10 = pr.Label10;

    // Has to follow the last assignment, so that views reacting to this call find the complete set
    // of new values.
    s.notifyChanged();
}

void SetOptionInfo(const IniSnapshot& snapshot, SettingsStore& store)
{
    // The colours go in first because the call below ends by notifying the views; set afterwards,
    // they would miss that notification.
    store.CustomColours = snapshot.customColours;
    SetOptionInfo(snapshot.options, store);
}
