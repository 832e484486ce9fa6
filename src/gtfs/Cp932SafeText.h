#pragma once
// The nearest text code page 932 can hold, for names that come from Unicode sources.
#include <QString>

namespace Cp932SafeText {

// Each character code page 932 lacks becomes its usual stand-in (〜 → ～, − → －),
// its compatibility form (㋿ → 令和), the letter without its accent (é → e), or
// else 〓, the customary mark for a character that cannot be printed. Every
// character the code page holds stays as it is.
QString nearest(const QString& text);

} // namespace Cp932SafeText
