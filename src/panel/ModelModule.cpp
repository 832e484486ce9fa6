/*
 * Fits the generic panel to one model: it prepares the fare digits, puts settings and pictures
 * back to their defaults, and captions the ticket-number row. SetPropTargetOf hands out pointers
 * to the panel's controls together with a callback into SeirikenNumSet, so applying settings can
 * renumber the row. The panel's label and digit arrays are used from index 1, the target's from 0.
 */
#include "panel/ModelModule.h"

#include <QLabel>

#include "controls/digit/M_Degit.h"
#include "panel/Form1.h"
#include "panel/PanelLabel.h"
#include "panel/SeirikenCaptions.h"
#include "settings/SettingsStore.h"

namespace ModelModule {

void InitDegit(Form1& panel)
{
    for (int i = 1; i <= 6; ++i) {
        panel.Degit[std::size_t(i)]->setDegitStyle(1);
        panel.Degit[std::size_t(i)]->ResetDegit(false);
    }
}

void SetDefault(SettingsStore& settings, Form1& panel, const std::function<void()>& setProp)
{
    settings.Check1 = 0;
    settings.Command5 = {0xFFFFFF, 0xC0FFC0, 0x80C0FF};
    settings.notifyChanged();
    // Slots 1 and 2 become copies of picture 0, which is also the one shown. setProp runs last, so
    // it finds the default settings and pictures in place.
    panel.setPicture(panel.imgRes[0]);
    panel.imgRes[1] = panel.imgRes[0];
    panel.imgRes[2] = panel.imgRes[0];
    if (setProp)
        setProp();
}

SetPropTarget SetPropTargetOf(Form1& panel)
{
    SetPropTarget t;
    for (int i = 0; i < 6; ++i) {
        t.lblSeiriNum[std::size_t(i)] = panel.lblSeiriNum[std::size_t(i + 1)];
        t.Degit[std::size_t(i)] = panel.Degit[std::size_t(i + 1)];
    }
    t.TimeDegit = panel.TimeDegit;
    t.ChimeiCtl = panel.ChimeiCtl;
    // The callback holds the panel by reference, so the target must not be used once the panel is
    // gone.
    t.SeirikenNumSet = [&panel](std::int16_t mode, std::int16_t pad) { SeirikenNumSet(panel, mode, pad); };
    return t;
}

void SeirikenNumSet(Form1& panel, std::int16_t numMode, std::int16_t zeroPad)
{
    const SeirikenCaptions c = SeirikenCaptions::compute(numMode, zeroPad);
    PanelLabel* first = panel.lblSeiriNum[1];
    const auto moveTo = [first](int y) { first->setPlace(QRect(QPoint(first->place().x(), y), first->place().size())); };
    QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
    if (!c.firstIsText) {
        f.setPixelSize(23);   // 17 pt
        first->setFont(f);
        moveTo(18);
    } else {
        if (c.firstText)
            first->setText(*c.firstText);
        f.setPixelSize(17);   // 13 pt
        first->setFont(f);
        moveTo(20);
    }
    // A caption without a value leaves its label alone: in style 2 number[1] is empty, so label 1
    // keeps the text set above.
    for (int i = 1; i <= 6; ++i)
        if (c.number[std::size_t(i)])
            panel.lblSeiriNum[std::size_t(i)]->setText(*c.number[std::size_t(i)]);
}

} // namespace ModelModule
