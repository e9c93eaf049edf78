// The program's icon: one gem of the game palette, drawn on the screen for the icon writer.
#pragma once

#include "platform/frame.h"
#include "platform/kit.h"
#include "platform/screen.h"

namespace korvane::display {

// The side of the square DrawGemIcon fills for an icon of the given size (the rule of
// platform::IconDrawnSize, which the icon's writers scale up from).
constexpr int GemIconDrawnSize(int size) { return platform::IconDrawnSize(size); }

// Called by `korvane --icon` on a screen in the game's mode and palette: one gem, shaded rim to
// centre as on the board, filling the top-left square of side GemIconDrawnSize(size).
void DrawGemIcon(platform::Kit& kit, int size);

}  // namespace korvane::display
