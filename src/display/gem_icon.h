// The program's icon: one gem of the game palette, drawn on the screen for the icon writer.
#pragma once

#include "platform/kit.h"
#include "platform/screen.h"

namespace korvane::display {

// The side of the square DrawGemIcon fills for an icon of the given size: the size itself
// while it fits on the screen; a larger icon (512 px) is drawn at half its size, rounded up,
// and scaled up by WriteIconPng, which follows the same rule.
constexpr int GemIconDrawnSize(int size) { return size <= platform::kScreenHeight ? size : (size + 1) / 2; }

// Called by `korvane --icon` on a screen in the game's mode and palette: one gem, shaded rim to
// centre as on the board, filling the top-left square of side GemIconDrawnSize(size).
void DrawGemIcon(platform::Kit& kit, int size);

}  // namespace korvane::display
