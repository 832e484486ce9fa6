#include "console/ConsoleState.h"

#include <QCheckBox>
#include <QPushButton>

#include "console/frmCtl.h"
#include "controls/digit/DegitText.h"
#include "controls/digit/M_Degit.h"
#include "core/DataIo.h"
#include "panel/Form1.h"

ConsoleState ConsoleState::of(frmCtl& console)
{
    const DataIo& data = console.data();
    ConsoleState s;
    // A route that has loaded (its lamp test may still run) ...
    if (data.RecordCount > 0) {
        s.route = data.RouteText;
        s.section = data.StartSection;
        s.stopCount = data.RecordCount;
    }
    // ... and its stop, once one is on the panel: the stepping buttons come on with the first.
    if (data.RecordCount > 0 && (console.Command2[1]->isEnabled() || console.Check1->isChecked())) {
        s.stopNumber = data.CurrentIndex + 1;
        s.stopName = data.Table(data.CurrentIndex + 1).Chimei;
    }
    for (int i = 1; i <= 6; ++i) {
        const M_Degit* d = console.panel().Degit[std::size_t(i)];
        s.fares[std::size_t(i - 1)] =
            DegitText::visible(d->Value(), {d->Keta(), d->ZeroMode(), d->Shift(), d->FillZero()}).trimmed();
    }
    static const char* const kModes[] = {"off", "on1", "on2"};
    s.backlight = QLatin1String(kModes[console.backlightIndex()]);
    s.lateNight = console.Check2->isChecked();
    s.cleared = console.Check1->isChecked();
    s.busy = console.inputClosed();
    return s;
}
