#pragma once
// The settings file's records in memory, and their copy to and from the store.
// Fields carry the store's names; values are kept as the file holds them
// (option buttons -1/0, check boxes 0/1, list indices as stored) so that a file
// read and written again comes out byte for byte the same.
#include <QString>
#include <array>
#include <cstdint>

#include "core/OleColor.h"
#include "platform/QeltRes.h"
#include "settings/ConsoleSettings.h"

class SettingsStore;

// Record 1.
struct FolderSettings {
    std::array<QString, 2> Text2;

    bool operator==(const FolderSettings&) const = default;
};

// Record 2. Option3 is indexed by control index; the file order is 0, 1, 7, 6, 3, 2, 4, 5.
struct PanelSettings {
    std::int16_t Check1 = 0;
    std::array<OleColor, 3> Command5 = {0xFFFFFF, 0xC0FFC0, 0x80C0FF};
    std::int16_t Combo2 = 0;
    std::int16_t Check2 = 0;
    std::array<std::int16_t, 8> Option3 = {-1, 0, 0, -1, -1, 0, 0, -1};
    std::array<QString, 3> txtSelectPanel;

    bool operator==(const PanelSettings&) const = default;
};

// Record 3.
struct DigitSettings {
    std::array<OleColor, 3> Command8 = {0x808080, 0x969696, 0x72D2F8};
    std::array<std::int16_t, 5> Check3 = {0, 0, 0, 0, 0};
    std::array<std::int16_t, 5> Combo4 = {0, 0, 0, 0, 0};

    bool operator==(const DigitSettings&) const = default;
};

// Record 4.
struct StopNameSettings {
    std::array<OleColor, 2> Command9 = {0x808080, 0x00FFFF};
    std::int16_t Combo3 = -1;
    std::int16_t Check4 = 0;

    bool operator==(const StopNameSettings&) const = default;
};

// Record 5. txtSelectSound(2) does not exist and is never written.
struct SoundSettings {
    std::array<QString, 11> txtSelectSound;
    std::array<std::int16_t, 4> Option2 = {-1, 0, -1, 0};
    std::array<std::int16_t, 2> Option6 = {0, -1};
    std::array<std::int16_t, 2> Option7 = {-1, 0};
    std::int16_t Combo1 = 0;

    bool operator==(const SoundSettings&) const = default;
};

// Record 6.
struct PreviewSettings {
    std::int16_t chkUseSeiriPrev = 0;
    QString txtSeiriPlgDir;
    std::array<std::int16_t, 3> Option4 = {-1, 0, 0};
    QString Label10;

    bool operator==(const PreviewSettings&) const = default;
};

// Records 1..6: every control of the options dialog.
struct OptionRecords {
    FolderSettings folders;
    PanelSettings panel;
    DigitSettings digits;
    StopNameSettings stopName;
    SoundSettings sound;
    PreviewSettings preview;

    bool operator==(const OptionRecords&) const = default;
};

// Records 1..10. Default-constructed it holds the first-run values (with an
// empty fixed date and the windows at 0, 0).
struct IniSnapshot {
    OptionRecords options;
    ConsoleSettings console;
    PanelPosition panel;
    CustomColourTable customColours{};
    std::array<DigitColumnFormat, 6> digits{};
};

// Every setting of the store as records 1..6.
OptionRecords GetOptionInfo(const SettingsStore& store);
// Records 1..6 and the custom colour table.
void GetOptionInfo(const SettingsStore& store, IniSnapshot& snapshot);

// Pushes records 1..6 into the store in the dialog's load order, bringing every
// value into its control's range (a check box to 0/1, a list index outside its
// list to the list's default, an option group with none or several members
// selected to one), then tells the store's views.
void SetOptionInfo(const OptionRecords& records, SettingsStore& store);
// Records 1..6 and the custom colour table.
void SetOptionInfo(const IniSnapshot& snapshot, SettingsStore& store);
