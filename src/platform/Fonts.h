#pragma once

// Maps the system's typeface names ("ＭＳ Ｐゴシック", "ＭＳ ゴシック", "ＭＳ 明朝")
// to installed Japanese faces so Qt never falls back to a Latin face.
void installFontSubstitutions();
