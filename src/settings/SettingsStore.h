#pragma once
// Every setting, one field per options-dialog control and named after it.
// Readers take the store by reference and read a field at the moment of use.
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>

#include "core/OleColor.h"

class SettingsStore : public QObject {
    Q_OBJECT
public:
    using i16 = std::int16_t;

    // Page 0: fare data and announcement data folders.
    std::array<QString, 2> Text2;

    // Page 1: panel and ticket-number row. Colours start at the dialog's design
    // values; the model's defaults (SetDefault) replace them at start-up.
    i16 Check1 = 0;
    std::array<OleColor, 3> Command5 = {0x008000, 0x00C000, 0xC0FFC0};
    i16 Combo2 = 0;
    i16 Check2 = 0;
    // Groups: {0,1} built-in/individual; {7,6} OFF; {3,2} ON1; {4,5} ON2.
    std::array<bool, 8> Option3 = {true, false, false, true, true, false, false, true};
    std::array<QString, 3> txtSelectPanel;

    // Page 2: digit colours and information digits.
    std::array<OleColor, 3> Command8 = {0x808080, 0x969696, 0x72D2F8};
    std::array<i16, 5> Check3 = {0, 0, 0, 0, 0};
    std::array<i16, 5> Combo4 = {0, 0, 0, 0, 0};

    // Page 3: stop name.
    std::array<OleColor, 2> Command9 = {0x808080, 0x00FFFF};
    i16 Combo3 = -1;
    i16 Check4 = 0;

    // Page 4: sounds. Index 2 is unused.
    std::array<QString, 11> txtSelectSound;
    // Groups: {0,1} stepping sound choice; {2,3} pre-announcement sound choice.
    std::array<bool, 4> Option2 = {true, false, true, false};
    std::array<bool, 2> Option6 = {false, true};
    std::array<bool, 2> Option7 = {true, false};
    i16 Combo1 = 0;

    // Page 5: ticket preview.
    i16 chkUseSeiriPrev = 0;
    QString txtSeiriPlgDir;
    std::array<bool, 3> Option4 = {true, false, false};
    QString Label10;

    // Custom colours of every colour chooser.
    std::array<OleColor, 17> CustomColours = {};

    // Option groups keep exactly one member selected.
    void setOption3(int index);
    void setOption2(int index);
    void setOption6(int index);
    void setOption7(int index);
    void setOption4(int index);

    // Index of the selected member of the Option4 group (0 when none is).
    int selectedOption4() const;

    // Tells bound views (the options dialog) that fields changed from outside.
    void notifyChanged() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
};
