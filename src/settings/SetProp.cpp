/*
 * Copies the stored settings into the panel's labels, digits and stop-name control, and asks the
 * console which backlight button is down to choose the label colour and the index for its handler.
 */
#include "settings/SetProp.h"

#include <QLabel>

#include "controls/digit/M_Degit.h"
#include "controls/stopname/ChimeiCtl_B.h"
#include "settings/SettingsStore.h"

void setSeiriNumColour(QLabel* label, std::uint32_t oleColour)
{
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(toQColor(oleColour).name()));
}

// The label, digit and ChimeiCtl pointers are used unchecked, so the caller must set them; only
// the three callbacks may be empty.
void SetProp(const SettingsStore& s, const SetPropTarget& t)
{
    for (QLabel* l : t.lblSeiriNum)
        l->setVisible(s.Check1 != 0);

    if (t.SeirikenNumSet)
        t.SeirikenNumSet(s.Combo2, s.Check2);

    // Without the callback OFF is assumed, giving Command5[0] and index 0.
    const std::array<bool, 3> backlight = t.backlightButtons ? t.backlightButtons() : std::array<bool, 3>{true, false, false};
    OleColor colour = 0;
    for (int i = 0; i < 3; ++i)
        if (backlight[std::size_t(i)])
            colour = s.Command5[std::size_t(i)];
    for (QLabel* l : t.lblSeiriNum)
        setSeiriNumColour(l, colour);

    auto colourDigit = [&](M_Degit* d) {
        d->setBackColor(s.Command8[0]);
        d->setBaseForeColor(s.Command8[1]);
        d->setDegitForeColor(s.Command8[2]);
    };
    for (M_Degit* d : t.Degit)
        colourDigit(d);
    for (M_Degit* d : t.TimeDegit)
        colourDigit(d);

    t.ChimeiCtl->setBackColor(s.Command9[0]);
    t.ChimeiCtl->setForeColor(s.Command9[1]);
    t.ChimeiCtl->setFontMode(s.Combo3);
    t.ChimeiCtl->setFontBold(s.Check4 == 1);

    const int index = backlight[0] ? 0 : backlight[1] ? 1 : 2;
    if (t.Option4_Click)
        t.Option4_Click(index);
}
