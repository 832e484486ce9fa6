/*
 * Keeps the radio-button flags exclusive: selecting an index sets its flag and clears the rest of
 * its group, and an index outside the range changes nothing.
 */
#include "settings/SettingsStore.h"

namespace {

template <std::size_t N>
void selectInPair(std::array<bool, N>& group, int index, int partner)
{
    group[std::size_t(index)] = true;
    group[std::size_t(partner)] = false;
}

} // namespace

void SettingsStore::setOption3(int index)
{
    // The pairs are independent: selecting 6 clears 7 and leaves 0 to 5 alone.
    static constexpr int partner[8] = {1, 0, 3, 2, 5, 4, 7, 6};
    if (index >= 0 && index < 8)
        selectInPair(Option3, index, partner[index]);
}

void SettingsStore::setOption2(int index)
{
    // Flipping the lowest bit gives the partner: 2 becomes 3, and 3 becomes 2.
    if (index >= 0 && index < 4)
        selectInPair(Option2, index, index ^ 1);
}

void SettingsStore::setOption6(int index)
{
    if (index >= 0 && index < 2)
        selectInPair(Option6, index, index ^ 1);
}

void SettingsStore::setOption7(int index)
{
    if (index >= 0 && index < 2)
        selectInPair(Option7, index, index ^ 1);
}

void SettingsStore::setOption4(int index)
{
    if (index < 0 || index > 2)
        return;
    Option4 = {false, false, false};
    Option4[std::size_t(index)] = true;
}

int SettingsStore::selectedOption4() const
{
    for (int i = 0; i < 3; ++i)
        if (Option4[std::size_t(i)])
            return i;
    return 0;
}
