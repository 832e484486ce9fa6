#pragma once
// The model module: adapts the generic panel to this panel model.
#include <cstdint>
#include <functional>

#include "settings/SetProp.h"

class Form1;
class SettingsStore;

namespace ModelModule {

// Style 1 and all segments unlit on the six fare digits.
void InitDegit(Form1& panel);

// The model's defaults, then the settings applied to the panel (setProp).
void SetDefault(SettingsStore& settings, Form1& panel, const std::function<void()>& setProp);

// The panel's controls as SetProp sets them, with this model's ticket numbering; the
// backlight parts are the caller's.
SetPropTarget SetPropTargetOf(Form1& panel);

// Numbers the ticket-number row in one of the twelve styles.
void SeirikenNumSet(Form1& panel, std::int16_t numMode, std::int16_t zeroPad);

} // namespace ModelModule
